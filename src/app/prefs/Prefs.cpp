/*
 * Loads the settings into fields once, at construction, and from then on answers reads from those
 * fields. Most setters go through assign(), which updates the field, writes the key and then
 * signals; templates, collapsed sections and signatures have paths of their own because their
 * storage or their signal works differently. Enum settings are stored as text, and text that is
 * not recognised falls back to a default. Login start and the mailto handler are not kept in the
 * store at all: those calls go to the platform helpers. The theme is the one setting with a
 * further effect here, as setting it also replaces the application's palette.
 */
#include "prefs/Prefs.h"

#include <QGuiApplication>
#include <QLocale>
#include <QQmlEngine>
#include <QStandardPaths>
#include <algorithm>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "AppConfig.h"
#include "platform/Crypto.h"
#include "platform/LoginItem.h"
#include "platform/MailtoHandler.h"
#include "prefs/Palettes.h"

namespace nimbra::app {

// Goes through the fields without emitting a signal or applying the theme, so applyTheme() has to
// be called separately at startup. The fallbacks given here replace the initial values in the
// class, and the two sets should be kept in step.
Prefs::Prefs(std::unique_ptr<QSettings> store, QObject* parent) : QObject(parent), store_(std::move(store)) {
    theme_ = fromRawValue<AppTheme>(store_->value("theme").toString().toStdString()).value_or(AppTheme::system);
    // A missing key gives an invalid QVariant, which converts to 0, the id of the first accent.
    accentIndex_ = store_->value("accent").toLongLong();
    translucent_ = readBool("translucent", true);
    compact_ = readBool("compact", false);
    showAvatars_ = readBool("showAvatars", true);
    showSenderLogos_ = readBool("showSenderLogos", true);
    showPreview_ = readBool("showPreview", true);
    sidebarVisible_ = readBool("sidebarVisible", true);
    splitInbox_ = readBool("splitInbox", false);
    groupByDate_ = readBool("groupByDate", true);
    // Both a missing key (read as empty text) and an unknown word end in the same fallback, so a
    // value written by hand in the file cannot leave the field without a valid mode.
    markRead_ = fromRawValue<MarkReadMode>(store_->value("markRead").toString().toStdString()).value_or(MarkReadMode::afterPause);
    expandAll_ = readBool("expandAll", false);
    blockRemoteImages_ = readBool("blockRemoteImages", false);
    undoSeconds_ = store_->contains("undoSeconds") ? store_->value("undoSeconds").toDouble() : 5.0;
    defaultAccountID_ = store_->value("defaultAccountID").toString();
    quoteOnReply_ = readBool("quoteOnReply", true);
    composeInWindow_ = readBool("composeInWindow", false);
    swipeEnabled_ = readBool("swipeEnabled", true);
    swipeRightPrimary_ = fromRawValue<SwipeAction>(store_->value("swipeRightPrimary").toString().toStdString()).value_or(SwipeAction::read);
    swipeRightSecondary_ = fromRawValue<SwipeAction>(store_->value("swipeRightSecondary").toString().toStdString()).value_or(SwipeAction::star);
    swipeLeftPrimary_ = fromRawValue<SwipeAction>(store_->value("swipeLeftPrimary").toString().toStdString()).value_or(SwipeAction::archive);
    swipeLeftSecondary_ = fromRawValue<SwipeAction>(store_->value("swipeLeftSecondary").toString().toStdString()).value_or(SwipeAction::trash);
    onboarded_ = readBool("onboarded", false);
    notifyEnabled_ = readBool("notifyEnabled", true);
    notchEnabled_ = readBool("notchEnabled", true);
    autoArchiveDays_ = store_->value("autoArchiveDays").toLongLong();
    dailyBrief_ = readBool("dailyBrief", true);
    // The language taken from the system is not written back, so until a language is set it is
    // worked out afresh at each start.
    readingLanguage_ = store_->contains("readingLanguage") ? store_->value("readingLanguage").toString() : localeLanguageCode();
    autoSummary_ = readBool("autoSummary", true);
    summaryCollapsed_ = readBool("summaryCollapsed", false);
    notifyPeopleOnly_ = readBool("notifyPeopleOnly", true);
    notifySound_ = readBool("notifySound", true);
    dockBadge_ = readBool("dockBadge", true);
    auto data = store_->value("templates").toByteArray();
    // Templates that cannot be decoded leave an empty list; the stored bytes stay as they are
    // until the next setTemplates().
    templates_ = decodeTemplates(std::string_view(data.constData(), std::size_t(data.size()))).value_or(std::vector<MailTemplate>{});
    collapsed_ = store_->value("collapsed").toStringList();
    // Sorting must come first to bring the list into the order that toggle() keeps; repeats have
    // to go because toggle() removes just one match, and a second copy would keep the section
    // collapsed.
    collapsed_.sort();
    collapsed_.removeDuplicates();
}

// The instance is created on the first call and never deleted, so its destructor does not run at
// exit. No write is lost by that, since each one is synced at once.
Prefs& Prefs::shared() {
    static Prefs* instance = new Prefs(makeStore());  // lives for the whole process
    return *instance;
}

// QML calls this to get the singleton. The same object serves C++ callers through shared(), so
// ownership is set to C++; otherwise the engine could delete an object that others still use.
Prefs* Prefs::create(QQmlEngine*, QJSEngine*) {
    Prefs* prefs = &shared();
    QJSEngine::setObjectOwnership(prefs, QJSEngine::CppOwnership);
    return prefs;
}

// Giving QSettings a full file path and the INI format makes it use exactly that file, without the
// organisation and application names or its fallback files.
std::unique_ptr<QSettings> Prefs::makeStore() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Tandor/");
    // Only the presence of the variable counts, so setting it to an empty value also selects the
    // development file.
    const QString file = qEnvironmentVariableIsSet("NIMBRA_DATA_DIR")
                             ? QString::fromLatin1(appconfig::appID) + QStringLiteral(".dev.conf")
                             : QStringLiteral("Tandor.conf");
    return std::make_unique<QSettings>(folder + file, QSettings::IniFormat);
}

// The setting stores the id, not the position or the name, so changing an id would change the
// colour of users who have already chosen one. The first entry also serves as the fallback in
// accentColor().
const std::vector<AccentChoice>& Prefs::accents() {
    static const std::vector<AccentChoice> table{
        {0, QStringLiteral("Blue"), QColor::fromRgbF(0.00f, 0.45f, 1.00f)},
        {1, QStringLiteral("Ember"), QColor::fromRgbF(1.00f, 0.42f, 0.24f)},
        {2, QStringLiteral("Iris"), QColor::fromRgbF(0.52f, 0.40f, 0.98f)},
        {3, QStringLiteral("Mint"), QColor::fromRgbF(0.10f, 0.70f, 0.52f)},
        {4, QStringLiteral("Rose"), QColor::fromRgbF(0.94f, 0.30f, 0.50f)},
        {5, QStringLiteral("Graphite"), QColor::fromRgbF(0.50f, 0.53f, 0.58f)},
    };
    return table;
}

// Built once, on the first call, in the order in which languageList() offers the entries. A
// language missing here can still be set, as readingLanguageName() then asks ICU for its name.
const std::vector<ReadingLanguage>& Prefs::languages() {
    static const std::vector<ReadingLanguage> table = [] {
        const char* pairs[][2] = {{"en", "English"},  {"hi", "Hindi"},   {"gu", "Gujarati"}, {"mr", "Marathi"},
                                  {"ta", "Tamil"},    {"bn", "Bengali"}, {"es", "Spanish"},  {"fr", "French"},
                                  {"de", "German"},   {"pt", "Portuguese"}, {"it", "Italian"}, {"nl", "Dutch"},
                                  {"ru", "Russian"},  {"ar", "Arabic"},  {"tr", "Turkish"},  {"ja", "Japanese"},
                                  {"ko", "Korean"},   {"zh", "Chinese"}};
        std::vector<ReadingLanguage> out;
        for (auto& p : pairs) out.push_back({QString::fromLatin1(p[0]), QString::fromLatin1(p[1])});
        return out;
    }();
    return table;
}

// `stored` is apart from `value` because the two may differ in type: a theme is kept in its field
// as an enum but written as text. The template is private and used only in this source file, which
// is why its definition can stay here.
template <typename T, typename Stored>
void Prefs::assign(T& field, const T& value, const char* key, const Stored& stored, void (Prefs::*changed)()) {
    // Compared before the assignment, as afterwards the two would be equal and no change would
    // ever be announced.
    const bool differs = !(field == value);
    field = value;
    write(key, QVariant::fromValue(stored));
    // Signalled last, so a slot that reads the property, or the store, already finds the new
    // value.
    if (differs) emit(this->*changed)();
}

// sync() writes to the file at once instead of leaving it to the event loop, so a setting survives
// even if the process ends abruptly straight afterwards.
void Prefs::write(const char* key, const QVariant& value) {
    store_->setValue(QString::fromLatin1(key), value);
    store_->sync();
}

// The fallback applies only to a missing key; a stored false stays false even where the fallback
// is true.
bool Prefs::readBool(const char* key, bool fallback) const {
    const QString k = QString::fromLatin1(key);
    return store_->contains(k) ? store_->value(k).toBool() : fallback;
}

// The C locale names no human language and would give no useful code, so it counts as English, as
// does a language for which Qt has no code. A system set to German gives "de", without the
// country.
QString Prefs::localeLanguageCode() {
    const QLocale locale = QLocale::system();
    if (locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage) return QStringLiteral("en");
    const QString code = QLocale::languageToCode(locale.language());
    return code.isEmpty() ? QStringLiteral("en") : code;
}

// applyTheme() runs even when the value is unchanged, and after themeChanged has been emitted: a
// slot connected directly to the signal still sees the old application palette.
void Prefs::setTheme(AppTheme value) { assign(theme_, value, "theme", QString::fromStdString(rawValue(value)), &Prefs::themeChanged); applyTheme(); }
// Text that is not recognised becomes system, and it is this fallback, not the given text, that is
// stored. The other setters taking raw text work alike, each with the same fallback as in the
// constructor.
void Prefs::setThemeRaw(const QString& raw) { setTheme(fromRawValue<AppTheme>(raw.toStdString()).value_or(AppTheme::system)); }
void Prefs::setAccentIndex(qint64 value) { assign(accentIndex_, value, "accent", value, &Prefs::accentIndexChanged); }
void Prefs::setTranslucent(bool value) { assign(translucent_, value, "translucent", value, &Prefs::translucentChanged); }
void Prefs::setCompact(bool value) { assign(compact_, value, "compact", value, &Prefs::compactChanged); }
void Prefs::setShowAvatars(bool value) { assign(showAvatars_, value, "showAvatars", value, &Prefs::showAvatarsChanged); }
void Prefs::setShowSenderLogos(bool value) { assign(showSenderLogos_, value, "showSenderLogos", value, &Prefs::showSenderLogosChanged); }
void Prefs::setShowPreview(bool value) { assign(showPreview_, value, "showPreview", value, &Prefs::showPreviewChanged); }
void Prefs::setSidebarVisible(bool value) { assign(sidebarVisible_, value, "sidebarVisible", value, &Prefs::sidebarVisibleChanged); }
void Prefs::setSplitInbox(bool value) { assign(splitInbox_, value, "splitInbox", value, &Prefs::splitInboxChanged); }
void Prefs::setGroupByDate(bool value) { assign(groupByDate_, value, "groupByDate", value, &Prefs::groupByDateChanged); }
void Prefs::setMarkRead(MarkReadMode value) { assign(markRead_, value, "markRead", QString::fromStdString(rawValue(value)), &Prefs::markReadChanged); }
void Prefs::setMarkReadRaw(const QString& raw) { setMarkRead(fromRawValue<MarkReadMode>(raw.toStdString()).value_or(MarkReadMode::afterPause)); }
void Prefs::setExpandAll(bool value) { assign(expandAll_, value, "expandAll", value, &Prefs::expandAllChanged); }
void Prefs::setBlockRemoteImages(bool value) { assign(blockRemoteImages_, value, "blockRemoteImages", value, &Prefs::blockRemoteImagesChanged); }
void Prefs::setUndoSeconds(double value) { assign(undoSeconds_, value, "undoSeconds", value, &Prefs::undoSecondsChanged); }
void Prefs::setDefaultAccountID(const QString& value) { assign(defaultAccountID_, value, "defaultAccountID", value, &Prefs::defaultAccountIDChanged); }
void Prefs::setQuoteOnReply(bool value) { assign(quoteOnReply_, value, "quoteOnReply", value, &Prefs::quoteOnReplyChanged); }
void Prefs::setComposeInWindow(bool value) { assign(composeInWindow_, value, "composeInWindow", value, &Prefs::composeInWindowChanged); }
void Prefs::setSwipeEnabled(bool value) { assign(swipeEnabled_, value, "swipeEnabled", value, &Prefs::swipeEnabledChanged); }
void Prefs::setSwipeRightPrimary(SwipeAction value) { assign(swipeRightPrimary_, value, "swipeRightPrimary", QString::fromStdString(rawValue(value)), &Prefs::swipeRightPrimaryChanged); }
void Prefs::setSwipeRightPrimaryRaw(const QString& raw) { setSwipeRightPrimary(fromRawValue<SwipeAction>(raw.toStdString()).value_or(SwipeAction::read)); }
void Prefs::setSwipeRightSecondary(SwipeAction value) { assign(swipeRightSecondary_, value, "swipeRightSecondary", QString::fromStdString(rawValue(value)), &Prefs::swipeRightSecondaryChanged); }
void Prefs::setSwipeRightSecondaryRaw(const QString& raw) { setSwipeRightSecondary(fromRawValue<SwipeAction>(raw.toStdString()).value_or(SwipeAction::star)); }
void Prefs::setSwipeLeftPrimary(SwipeAction value) { assign(swipeLeftPrimary_, value, "swipeLeftPrimary", QString::fromStdString(rawValue(value)), &Prefs::swipeLeftPrimaryChanged); }
void Prefs::setSwipeLeftPrimaryRaw(const QString& raw) { setSwipeLeftPrimary(fromRawValue<SwipeAction>(raw.toStdString()).value_or(SwipeAction::archive)); }
void Prefs::setSwipeLeftSecondary(SwipeAction value) { assign(swipeLeftSecondary_, value, "swipeLeftSecondary", QString::fromStdString(rawValue(value)), &Prefs::swipeLeftSecondaryChanged); }
void Prefs::setSwipeLeftSecondaryRaw(const QString& raw) { setSwipeLeftSecondary(fromRawValue<SwipeAction>(raw.toStdString()).value_or(SwipeAction::trash)); }
void Prefs::setOnboarded(bool value) { assign(onboarded_, value, "onboarded", value, &Prefs::onboardedChanged); }
void Prefs::setNotifyEnabled(bool value) { assign(notifyEnabled_, value, "notifyEnabled", value, &Prefs::notifyEnabledChanged); }
void Prefs::setNotchEnabled(bool value) { assign(notchEnabled_, value, "notchEnabled", value, &Prefs::notchEnabledChanged); }
void Prefs::setAutoArchiveDays(qint64 value) { assign(autoArchiveDays_, value, "autoArchiveDays", value, &Prefs::autoArchiveDaysChanged); }
void Prefs::setDailyBrief(bool value) { assign(dailyBrief_, value, "dailyBrief", value, &Prefs::dailyBriefChanged); }
void Prefs::setReadingLanguage(const QString& value) { assign(readingLanguage_, value, "readingLanguage", value, &Prefs::readingLanguageChanged); }
void Prefs::setAutoSummary(bool value) { assign(autoSummary_, value, "autoSummary", value, &Prefs::autoSummaryChanged); }
void Prefs::setSummaryCollapsed(bool value) { assign(summaryCollapsed_, value, "summaryCollapsed", value, &Prefs::summaryCollapsedChanged); }
void Prefs::setNotifyPeopleOnly(bool value) { assign(notifyPeopleOnly_, value, "notifyPeopleOnly", value, &Prefs::notifyPeopleOnlyChanged); }
void Prefs::setNotifySound(bool value) { assign(notifySound_, value, "notifySound", value, &Prefs::notifySoundChanged); }
void Prefs::setDockBadge(bool value) { assign(dockBadge_, value, "dockBadge", value, &Prefs::dockBadgeChanged); }

// Does by hand what assign() does, because the list is moved into the field and stored as encoded
// bytes. The comparison has to come before the move, which leaves `value` without its contents.
void Prefs::setTemplates(std::vector<MailTemplate> value) {
    const bool differs = value != templates_;
    templates_ = std::move(value);
    // Encoded from the field, since `value` has been moved from by now.
    const std::string json = encodeTemplates(templates_);
    write("templates", QByteArray(json.data(), qsizetype(json.size())));
    if (differs) emit templatesChanged();
}

// Gives QML a copy as plain maps; changing it has no effect until the list is written back through
// setTemplateList().
QVariantList Prefs::templateList() const {
    QVariantList list;
    for (const auto& t : templates_)
        list.append(QVariantMap{{QStringLiteral("id"), QString::fromStdString(t.id)},
                                {QStringLiteral("name"), QString::fromStdString(t.name)},
                                {QStringLiteral("body"), QString::fromStdString(t.body)}});
    return list;
}

// Replaces the whole list, so a template left out is removed. A key missing from a map reads as
// empty text.
void Prefs::setTemplateList(const QVariantList& list) {
    std::vector<MailTemplate> value;
    for (const auto& item : list) {
        const auto map = item.toMap();
        MailTemplate t{map.value(QStringLiteral("id")).toString().toStdString(),
                       map.value(QStringLiteral("name")).toString().toStdString(),
                       map.value(QStringLiteral("body")).toString().toStdString()};
        // A valid id is kept, so that ids held elsewhere still find their template. An entry
        // without one, such as a template just added in QML, gets a new id, and the list read back
        // then differs from the one written.
        if (!uuid::isValid(t.id)) t.id = uuid::make();
        value.push_back(std::move(t));
    }
    setTemplates(std::move(value));
}

// An unknown id gives a null string, which a caller cannot tell from an empty template by its text
// alone.
QString Prefs::fillTemplate(const QString& id, const QString& recipients) const {
    for (const auto& t : templates_)
        if (QString::fromStdString(t.id) == id) return QString::fromStdString(t.filled(recipients.toStdString()));
    return {};
}

QString Prefs::addTemplate(const QString& name, const QString& body) {
    auto list = templates_;
    list.push_back(MailTemplate::make(name.toStdString(), body.toStdString()));
    // The id has to be read before the list is moved away on the next line.
    const QString id = QString::fromStdString(list.back().id);
    setTemplates(std::move(list));
    return id;
}

// Works on a copy, so that setTemplates() can compare it with the current list. With an unknown
// id, or with the same name and body, the copy is equal: it is written again but no signal
// follows.
void Prefs::updateTemplate(const QString& id, const QString& name, const QString& body) {
    auto list = templates_;
    for (auto& t : list)
        if (QString::fromStdString(t.id) == id) {
            t.name = name.toStdString();
            t.body = body.toStdString();
        }
    setTemplates(std::move(list));
}

// An id that is not found leaves the list equal to the old one, so templatesChanged is not
// emitted.
void Prefs::removeTemplate(const QString& id) {
    auto list = templates_;
    std::erase_if(list, [&](const MailTemplate& t) { return QString::fromStdString(t.id) == id; });
    setTemplates(std::move(list));
}

// removeOne() tells whether the section was collapsed: if so it is now open, if not it is added.
// Only adding needs a sort, since taking an entry out of a sorted list leaves it sorted. From
// ["a", "c"], toggling "b" gives ["a", "b", "c"], and toggling it again gives ["a", "c"].
void Prefs::toggle(const QString& sectionID) {
    if (!collapsed_.removeOne(sectionID)) {
        collapsed_.append(sectionID);
        collapsed_.sort();
    }
    write("collapsed", collapsed_);
    // Needs no comparison, as a toggle always changes the list.
    emit collapsedChanged();
}

// Returns early on an equal value; unlike the settings, the revision is never written to the
// store.
void Prefs::setSignatureRevision(qint64 value) {
    if (value == signatureRevision_) return;
    signatureRevision_ = value;
    emit signatureRevisionChanged();
}

// Read from the store on each call, not from a field. An account without a signature gives empty
// text.
QString Prefs::signature(const QString& accountID) const {
    return store_->value(QStringLiteral("signature.") + accountID, QString()).toString();
}

// Each account has a key of its own, the prefix followed by its id: "signature.abc" for an account
// "abc".
void Prefs::setSignature(const QString& text, const QString& accountID) {
    store_->setValue(QStringLiteral("signature.") + accountID, text);
    store_->sync();
    // Comes after the store has the new text, because whoever is told of the new revision will
    // call signature() again. The number goes up even if the text is unchanged.
    setSignatureRevision(signatureRevision_ + 1);
}

// Searches by id. A stored id that no entry has, such as 9, gives the first colour but leaves
// accentIndex() at 9.
QColor Prefs::accentColor() const {
    for (const auto& a : accents())
        if (a.id == accentIndex_) return a.color;
    return accents().front().color;
}

// The table is tried first, then ICU, which is asked for the name in English: "sv" is not in the
// table and comes out as "Swedish".
QString Prefs::readingLanguageName() const {
    for (const auto& l : languages())
        if (l.code == readingLanguage_) return l.name;
    const std::string code = readingLanguage_.toStdString();
    icu::Locale locale(code.c_str());
    icu::UnicodeString name;
    locale.getDisplayLanguage(icu::Locale::getEnglish(), name);
    std::string out;
    name.toUTF8String(out);
    // ICU echoes a code it has no name for (its language part, for a code with a region).
    const QString echoed = QString::fromStdString(out);
    // An echo means that ICU does not know the code, and showing a bare code as a language name
    // would be of no use. The comparison ignores case because ICU lowers the language part, so
    // "XX" comes back as "xx". The second comparison covers "xx-YY", where the echo is only "xx".
    if (locale.isBogus() || out.empty() || echoed.compare(readingLanguage_, Qt::CaseInsensitive) == 0 ||
        echoed.compare(QString::fromUtf8(locale.getLanguage()), Qt::CaseInsensitive) == 0)
        return QStringLiteral("English");
    return QString::fromStdString(out);
}

QVariantList Prefs::accentList() const {
    QVariantList list;
    for (const auto& a : accents())
        list.append(QVariantMap{{QStringLiteral("id"), a.id}, {QStringLiteral("name"), a.name}, {QStringLiteral("color"), a.color}});
    return list;
}

QVariantList Prefs::languageList() const {
    QVariantList list;
    for (const auto& l : languages())
        list.append(QVariantMap{{QStringLiteral("code"), l.code}, {QStringLiteral("name"), l.name}});
    return list;
}

// The cast fails both when there is no application object and when there is one without a GUI, as
// in a command-line tool; setting a palette makes sense in neither.
void Prefs::applyTheme() const {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
    QGuiApplication::setPalette(palette(theme_));
}

// Asked afresh each time, so a change made outside the application shows at the next read.
bool Prefs::launchAtLogin() const { return LoginItem().enabled(); }

void Prefs::setLaunchAtLogin(bool on) {
    // A refused change leaves the old state, which readers see when they read again.
    LoginItem().setEnabled(on);
    emit launchAtLoginChanged();
}

// The answer arrives as a signal, not as a return value, so connect to defaultMailAppRead before
// calling.
void Prefs::readDefaultMailApp() {
    MailtoHandler::readDefaultAppName(this, [this](const QString& name) { emit defaultMailAppRead(name); });
}

// Names the application by its desktop entry, the application id with ".desktop" added, and passes
// on the path of the running executable.
void Prefs::makeDefaultMailApp() {
    MailtoHandler::makeDefault(QString::fromLatin1(appconfig::appID) + QStringLiteral(".desktop"),
                               QCoreApplication::applicationFilePath(), this,
                               [this](bool ok) { emit defaultMailAppResult(ok); });
}

}  // namespace nimbra::app
