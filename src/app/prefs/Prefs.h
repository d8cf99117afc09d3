/*
 * Declares the preferences object that C++ code and QML share: C++ reaches it through
 * Prefs::shared(), QML as a singleton whose create() returns the same instance. Enum settings
 * therefore come in two forms, a typed getter and setter for C++ and a pair ending in Raw that
 * carries text for QML, both working on one field. A few properties are derived from another
 * setting and borrow its signal. To add a setting, give it a property, a getter and setter, a
 * signal and a field, and have the constructor read the key that its setter writes.
 */
#pragma once
// Every user preference: one observable property per setting, each kept under its own key
// in the preferences store (an INI file) and written through on every assignment. A
// property announces a change only when the new value differs; the value is written
// either way.
#include <QColor>
#include <QObject>
#include <QSettings>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <vector>

#include "prefs/PrefsChoices.h"
#include "prefs/Templates.h"

// Used here only as pointer parameters of create(), so the full Qt headers are not needed.
class QQmlEngine;
class QJSEngine;

namespace nimbra::app {

// One accent colour on offer.
struct AccentChoice {
    // The value that accentIndex holds and the store keeps.
    qint64 id = 0;
    QString name;
    QColor color;
    friend bool operator==(const AccentChoice&, const AccentChoice&) = default;
};

// A language on offer, with its name in English.
struct ReadingLanguage {
    // A two-letter language code, the form that readingLanguage is compared with.
    QString code;
    QString name;
    friend bool operator==(const ReadingLanguage&, const ReadingLanguage&) = default;
};

// The constructor needs a store, so the QML engine cannot build this type by itself and calls
// create() instead. Fields are filled once from the store and not read again: a key changed
// directly through defaults() does not reach its field, nor does it emit a signal.
class Prefs : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString theme READ themeRaw WRITE setThemeRaw NOTIFY themeChanged)
    Q_PROPERTY(qint64 accentIndex READ accentIndex WRITE setAccentIndex NOTIFY accentIndexChanged)
    Q_PROPERTY(bool translucent READ translucent WRITE setTranslucent NOTIFY translucentChanged)
    Q_PROPERTY(bool compact READ compact WRITE setCompact NOTIFY compactChanged)
    Q_PROPERTY(bool showAvatars READ showAvatars WRITE setShowAvatars NOTIFY showAvatarsChanged)
    Q_PROPERTY(bool showSenderLogos READ showSenderLogos WRITE setShowSenderLogos NOTIFY showSenderLogosChanged)
    Q_PROPERTY(bool showPreview READ showPreview WRITE setShowPreview NOTIFY showPreviewChanged)
    Q_PROPERTY(bool sidebarVisible READ sidebarVisible WRITE setSidebarVisible NOTIFY sidebarVisibleChanged)
    Q_PROPERTY(bool splitInbox READ splitInbox WRITE setSplitInbox NOTIFY splitInboxChanged)
    Q_PROPERTY(bool groupByDate READ groupByDate WRITE setGroupByDate NOTIFY groupByDateChanged)
    Q_PROPERTY(QString markRead READ markReadRaw WRITE setMarkReadRaw NOTIFY markReadChanged)
    Q_PROPERTY(bool expandAll READ expandAll WRITE setExpandAll NOTIFY expandAllChanged)
    Q_PROPERTY(bool blockRemoteImages READ blockRemoteImages WRITE setBlockRemoteImages NOTIFY blockRemoteImagesChanged)
    Q_PROPERTY(double undoSeconds READ undoSeconds WRITE setUndoSeconds NOTIFY undoSecondsChanged)
    Q_PROPERTY(QString defaultAccountID READ defaultAccountID WRITE setDefaultAccountID NOTIFY defaultAccountIDChanged)
    Q_PROPERTY(bool quoteOnReply READ quoteOnReply WRITE setQuoteOnReply NOTIFY quoteOnReplyChanged)
    Q_PROPERTY(bool composeInWindow READ composeInWindow WRITE setComposeInWindow NOTIFY composeInWindowChanged)
    Q_PROPERTY(bool swipeEnabled READ swipeEnabled WRITE setSwipeEnabled NOTIFY swipeEnabledChanged)
    Q_PROPERTY(QString swipeRightPrimary READ swipeRightPrimaryRaw WRITE setSwipeRightPrimaryRaw NOTIFY swipeRightPrimaryChanged)
    Q_PROPERTY(QString swipeRightSecondary READ swipeRightSecondaryRaw WRITE setSwipeRightSecondaryRaw NOTIFY swipeRightSecondaryChanged)
    Q_PROPERTY(QString swipeLeftPrimary READ swipeLeftPrimaryRaw WRITE setSwipeLeftPrimaryRaw NOTIFY swipeLeftPrimaryChanged)
    Q_PROPERTY(QString swipeLeftSecondary READ swipeLeftSecondaryRaw WRITE setSwipeLeftSecondaryRaw NOTIFY swipeLeftSecondaryChanged)
    Q_PROPERTY(bool onboarded READ onboarded WRITE setOnboarded NOTIFY onboardedChanged)
    Q_PROPERTY(bool notifyEnabled READ notifyEnabled WRITE setNotifyEnabled NOTIFY notifyEnabledChanged)
    Q_PROPERTY(bool notchEnabled READ notchEnabled WRITE setNotchEnabled NOTIFY notchEnabledChanged)
    Q_PROPERTY(qint64 autoArchiveDays READ autoArchiveDays WRITE setAutoArchiveDays NOTIFY autoArchiveDaysChanged)
    Q_PROPERTY(bool dailyBrief READ dailyBrief WRITE setDailyBrief NOTIFY dailyBriefChanged)
    Q_PROPERTY(QString readingLanguage READ readingLanguage WRITE setReadingLanguage NOTIFY readingLanguageChanged)
    Q_PROPERTY(bool autoSummary READ autoSummary WRITE setAutoSummary NOTIFY autoSummaryChanged)
    Q_PROPERTY(bool summaryCollapsed READ summaryCollapsed WRITE setSummaryCollapsed NOTIFY summaryCollapsedChanged)
    Q_PROPERTY(bool notifyPeopleOnly READ notifyPeopleOnly WRITE setNotifyPeopleOnly NOTIFY notifyPeopleOnlyChanged)
    Q_PROPERTY(bool notifySound READ notifySound WRITE setNotifySound NOTIFY notifySoundChanged)
    Q_PROPERTY(bool dockBadge READ dockBadge WRITE setDockBadge NOTIFY dockBadgeChanged)
    Q_PROPERTY(QVariantList templates READ templateList WRITE setTemplateList NOTIFY templatesChanged)
    Q_PROPERTY(QStringList collapsed READ collapsed NOTIFY collapsedChanged)
    Q_PROPERTY(qint64 signatureRevision READ signatureRevision NOTIFY signatureRevisionChanged)
    Q_PROPERTY(QColor accentColor READ accentColor NOTIFY accentIndexChanged)
    Q_PROPERTY(QString readingLanguageName READ readingLanguageName NOTIFY readingLanguageChanged)
    Q_PROPERTY(bool launchAtLogin READ launchAtLogin WRITE setLaunchAtLogin NOTIFY launchAtLoginChanged)
    Q_PROPERTY(QVariantList accents READ accentList CONSTANT)
    Q_PROPERTY(QVariantList languages READ languageList CONSTANT)

public:
    // Reads every setting from `store`; writes nothing.
    explicit Prefs(std::unique_ptr<QSettings> store, QObject* parent = nullptr);

    // The process's one instance over `makeStore()`, created on first use.
    static Prefs& shared();
    // The factory that QML_SINGLETON looks for by this name and signature. Both engine arguments
    // are ignored, so several engines in one process would all get the same object.
    static Prefs* create(QQmlEngine*, QJSEngine*);

    // The store for this process: $XDG_CONFIG_HOME/Tandor/Tandor.conf, or a separate file
    // of the development suite when NIMBRA_DATA_DIR is present in the environment.
    static std::unique_ptr<QSettings> makeStore();
    // The store behind these settings; other parts keep a few keys of their own in it.
    QSettings& defaults() { return *store_; }

    // Never empty, which accentColor() relies on when it falls back to the first entry.
    static const std::vector<AccentChoice>& accents();
    // The languages offered for choice, not a limit on what setReadingLanguage() accepts.
    static const std::vector<ReadingLanguage>& languages();

    AppTheme theme() const { return theme_; }
    // Also applies the palette, so no separate call of applyTheme() is needed after a change.
    void setTheme(AppTheme value);
    QString themeRaw() const { return QString::fromStdString(rawValue(theme_)); }
    // Unknown text selects system.
    void setThemeRaw(const QString& raw);
    // An id from accents(), not a position in it, and not checked against the table.
    qint64 accentIndex() const { return accentIndex_; }
    void setAccentIndex(qint64 value);
    bool translucent() const { return translucent_; }
    void setTranslucent(bool value);
    bool compact() const { return compact_; }
    void setCompact(bool value);
    bool showAvatars() const { return showAvatars_; }
    void setShowAvatars(bool value);
    bool showSenderLogos() const { return showSenderLogos_; }
    void setShowSenderLogos(bool value);
    bool showPreview() const { return showPreview_; }
    void setShowPreview(bool value);
    bool sidebarVisible() const { return sidebarVisible_; }
    void setSidebarVisible(bool value);
    bool splitInbox() const { return splitInbox_; }
    void setSplitInbox(bool value);
    bool groupByDate() const { return groupByDate_; }
    void setGroupByDate(bool value);
    MarkReadMode markRead() const { return markRead_; }
    void setMarkRead(MarkReadMode value);
    QString markReadRaw() const { return QString::fromStdString(rawValue(markRead_)); }
    // Unknown text selects afterPause.
    void setMarkReadRaw(const QString& raw);
    bool expandAll() const { return expandAll_; }
    void setExpandAll(bool value);
    bool blockRemoteImages() const { return blockRemoteImages_; }
    void setBlockRemoteImages(bool value);
    double undoSeconds() const { return undoSeconds_; }
    void setUndoSeconds(double value);
    QString defaultAccountID() const { return defaultAccountID_; }
    void setDefaultAccountID(const QString& value);
    bool quoteOnReply() const { return quoteOnReply_; }
    void setQuoteOnReply(bool value);
    bool composeInWindow() const { return composeInWindow_; }
    void setComposeInWindow(bool value);
    bool swipeEnabled() const { return swipeEnabled_; }
    void setSwipeEnabled(bool value);
    SwipeAction swipeRightPrimary() const { return swipeRightPrimary_; }
    void setSwipeRightPrimary(SwipeAction value);
    QString swipeRightPrimaryRaw() const { return QString::fromStdString(rawValue(swipeRightPrimary_)); }
    // Unknown text selects read; for the other three swipes it selects the default of that same
    // swipe.
    void setSwipeRightPrimaryRaw(const QString& raw);
    SwipeAction swipeRightSecondary() const { return swipeRightSecondary_; }
    void setSwipeRightSecondary(SwipeAction value);
    QString swipeRightSecondaryRaw() const { return QString::fromStdString(rawValue(swipeRightSecondary_)); }
    void setSwipeRightSecondaryRaw(const QString& raw);
    SwipeAction swipeLeftPrimary() const { return swipeLeftPrimary_; }
    void setSwipeLeftPrimary(SwipeAction value);
    QString swipeLeftPrimaryRaw() const { return QString::fromStdString(rawValue(swipeLeftPrimary_)); }
    void setSwipeLeftPrimaryRaw(const QString& raw);
    SwipeAction swipeLeftSecondary() const { return swipeLeftSecondary_; }
    void setSwipeLeftSecondary(SwipeAction value);
    QString swipeLeftSecondaryRaw() const { return QString::fromStdString(rawValue(swipeLeftSecondary_)); }
    void setSwipeLeftSecondaryRaw(const QString& raw);
    bool onboarded() const { return onboarded_; }
    void setOnboarded(bool value);
    bool notifyEnabled() const { return notifyEnabled_; }
    void setNotifyEnabled(bool value);
    bool notchEnabled() const { return notchEnabled_; }
    void setNotchEnabled(bool value);
    // 0 when nothing has been stored.
    qint64 autoArchiveDays() const { return autoArchiveDays_; }
    void setAutoArchiveDays(qint64 value);
    bool dailyBrief() const { return dailyBrief_; }
    void setDailyBrief(bool value);
    // May hold a code that is not in languages(); readingLanguageName() gives a name to show in
    // that case too.
    QString readingLanguage() const { return readingLanguage_; }
    void setReadingLanguage(const QString& value);
    bool autoSummary() const { return autoSummary_; }
    void setAutoSummary(bool value);
    bool summaryCollapsed() const { return summaryCollapsed_; }
    void setSummaryCollapsed(bool value);
    bool notifyPeopleOnly() const { return notifyPeopleOnly_; }
    void setNotifyPeopleOnly(bool value);
    bool notifySound() const { return notifySound_; }
    void setNotifySound(bool value);
    bool dockBadge() const { return dockBadge_; }
    void setDockBadge(bool value);

    // A reference to the live list: setTemplates() replaces its contents, so copy it before
    // changing templates in a loop over it.
    const std::vector<MailTemplate>& templates() const { return templates_; }
    // Taken by value, so a caller that is done with its list can move it in without a copy.
    void setTemplates(std::vector<MailTemplate> value);
    QVariantList templateList() const;
    void setTemplateList(const QVariantList& list);
    // Finds the template by id and returns it filled in for `recipients`, or an empty string for
    // an unknown id.
    Q_INVOKABLE QString fillTemplate(const QString& id, const QString& recipients) const;
    // Returns the id made for the new template, which goes to the end of the list, so that the
    // caller can select or edit it.
    Q_INVOKABLE QString addTemplate(const QString& name, const QString& body);
    // The id and the place in the list stay as they are; an unknown id changes nothing.
    Q_INVOKABLE void updateTemplate(const QString& id, const QString& name, const QString& body);
    Q_INVOKABLE void removeTemplate(const QString& id);

    QStringList collapsed() const { return collapsed_; }
    // Matches the whole id, case included. As a call and not a property, it is not run again by a
    // QML binding unless the binding also reads `collapsed`.
    Q_INVOKABLE bool isCollapsed(const QString& sectionID) const { return collapsed_.contains(sectionID); }
    // Flips the state, so calling it twice brings the old one back; check isCollapsed() first to
    // reach a given state.
    Q_INVOKABLE void toggle(const QString& sectionID);

    // A counter that stands in for a change signal on signature(), which takes an argument and so
    // cannot be a property. A QML binding that reads it beside signature() is worked out again
    // after each setSignature().
    qint64 signatureRevision() const { return signatureRevision_; }
    void setSignatureRevision(qint64 value);
    Q_INVOKABLE QString signature(const QString& accountID) const;
    // Note the order of the arguments: the text first, then the account. Both are strings, so
    // swapping them would compile.
    Q_INVOKABLE void setSignature(const QString& text, const QString& accountID);

    // Derived from accentIndex, whose signal it shares.
    QColor accentColor() const;
    QString readingLanguageName() const;
    // The accents and the languages as maps for QML. Their tables do not change while the process
    // runs, which lets both properties be CONSTANT.
    QVariantList accentList() const;
    QVariantList languageList() const;

    // Sets the application's palette from `theme`; nothing before the application exists.
    Q_INVOKABLE void applyTheme() const;

    // The one writable property without a field or a key in the store: the login item itself holds
    // the state.
    bool launchAtLogin() const;
    void setLaunchAtLogin(bool on);

    // Asks the desktop which application opens mailto links; `defaultMailAppRead` gives
    // its name ("None" for none).
    Q_INVOKABLE void readDefaultMailApp();
    // Asks the desktop to open mailto links with this application; `defaultMailAppResult`
    // tells how it went.
    Q_INVOKABLE void makeDefaultMailApp();

signals:
    // Emitted before the application's palette is replaced.
    void themeChanged();
    // Also announces accentColor.
    void accentIndexChanged();
    void translucentChanged();
    void compactChanged();
    void showAvatarsChanged();
    void showSenderLogosChanged();
    void showPreviewChanged();
    void sidebarVisibleChanged();
    void splitInboxChanged();
    void groupByDateChanged();
    void markReadChanged();
    void expandAllChanged();
    void blockRemoteImagesChanged();
    void undoSecondsChanged();
    void defaultAccountIDChanged();
    void quoteOnReplyChanged();
    void composeInWindowChanged();
    void swipeEnabledChanged();
    void swipeRightPrimaryChanged();
    void swipeRightSecondaryChanged();
    void swipeLeftPrimaryChanged();
    void swipeLeftSecondaryChanged();
    void onboardedChanged();
    void notifyEnabledChanged();
    void notchEnabledChanged();
    void autoArchiveDaysChanged();
    void dailyBriefChanged();
    // Also announces readingLanguageName.
    void readingLanguageChanged();
    void autoSummaryChanged();
    void summaryCollapsedChanged();
    void notifyPeopleOnlyChanged();
    void notifySoundChanged();
    void dockBadgeChanged();
    void templatesChanged();
    // Emitted on each toggle.
    void collapsedChanged();
    // Emitted when a signature has been saved, whichever account it belongs to.
    void signatureRevisionChanged();
    // Emitted after every attempt, even a refused one, so that a switch in the interface goes back
    // to the real state.
    void launchAtLoginChanged();
    // The answer to makeDefaultMailApp().
    void defaultMailAppResult(bool ok);
    // The answer to readDefaultMailApp().
    void defaultMailAppRead(const QString& name);

private:
    // The common path of the simple setters. `key` must be the one the constructor reads, or the
    // setting would be lost at the next start; `stored` is the form written to the store, text for
    // enums.
    template <typename T, typename Stored>
    void assign(T& field, const T& value, const char* key, const Stored& stored, void (Prefs::*changed)());
    // Writes and syncs without emitting anything; signals are left to the caller.
    void write(const char* key, const QVariant& value);
    bool readBool(const char* key, bool fallback) const;
    // The reading language to start with when none is stored; never empty, as it ends in "en" when
    // the system gives no usable code.
    static QString localeLanguageCode();

    // Owned here, and must not be null, since the constructor reads from it at once without a
    // check. The object from defaults() lives only as long as this one.
    std::unique_ptr<QSettings> store_;
    // The initial values from here on repeat the constructor's fallbacks, which are the ones that
    // take effect.
    AppTheme theme_ = AppTheme::system;
    qint64 accentIndex_ = 0;
    bool translucent_ = true;
    bool compact_ = false;
    bool showAvatars_ = true;
    bool showSenderLogos_ = true;
    bool showPreview_ = true;
    bool sidebarVisible_ = true;
    bool splitInbox_ = false;
    bool groupByDate_ = true;
    MarkReadMode markRead_ = MarkReadMode::afterPause;
    bool expandAll_ = false;
    bool blockRemoteImages_ = false;
    double undoSeconds_ = 5.0;
    QString defaultAccountID_;
    bool quoteOnReply_ = true;
    bool composeInWindow_ = false;
    bool swipeEnabled_ = true;
    SwipeAction swipeRightPrimary_ = SwipeAction::read;
    SwipeAction swipeRightSecondary_ = SwipeAction::star;
    SwipeAction swipeLeftPrimary_ = SwipeAction::archive;
    SwipeAction swipeLeftSecondary_ = SwipeAction::trash;
    bool onboarded_ = false;
    bool notifyEnabled_ = true;
    bool notchEnabled_ = true;
    qint64 autoArchiveDays_ = 0;
    bool dailyBrief_ = true;
    // Has no fixed default here, because without a stored value it depends on the system's locale.
    QString readingLanguage_;
    bool autoSummary_ = true;
    bool summaryCollapsed_ = false;
    bool notifyPeopleOnly_ = true;
    bool notifySound_ = true;
    bool dockBadge_ = true;
    // In the order the user sees, which is also the order stored.
    std::vector<MailTemplate> templates_;
    QStringList collapsed_;  // sorted, no repeats
    // Counts from 0 in each run and is not stored, so compare it only within one run.
    qint64 signatureRevision_ = 0;
};

}  // namespace nimbra::app
