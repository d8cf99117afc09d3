#pragma once
// What the thread list, its header and the toolbar search field show beyond the rows: the
// mailbox's title and count, the active filter, the older-mail download, the empty state,
// the place the search names and the account chip; and the row actions that need more
// than one call of the app model.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <tuple>

namespace nimbra::app {

class AppModel;

class ListState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* appModel READ appModelObject WRITE setAppModel NOTIFY appModelChanged)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(qint64 count READ count NOTIFY changed)
    Q_PROPERTY(bool isSearch READ isSearch NOTIFY changed)
    Q_PROPERTY(bool isInbox READ isInbox NOTIFY changed)
    Q_PROPERTY(QString filterLabel READ filterLabel NOTIFY changed)
    Q_PROPERTY(bool backfillShown READ backfillShown NOTIFY changed)
    Q_PROPERTY(double backfillValue READ backfillValue NOTIFY changed)
    Q_PROPERTY(QString backfillHelp READ backfillHelp NOTIFY changed)
    Q_PROPERTY(QString emptyIcon READ emptyIcon NOTIFY changed)
    Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY changed)
    Q_PROPERTY(QString emptyDetail READ emptyDetail NOTIFY changed)
    // An empty list shows the notices in place of a title and detail.
    Q_PROPERTY(bool emptyByNotices READ emptyByNotices NOTIFY changed)
    // The accounts in view that could not be reached or signed in to: maps of accountID,
    // email, title, detail, signIn (Sign In Again is the cure) and password (it is given
    // in a sheet, not in the browser).
    Q_PROPERTY(QVariantList notices READ notices NOTIFY changed)
    Q_PROPERTY(QString placeName READ placeName NOTIFY changed)
    Q_PROPERTY(QString chipAccountID READ chipAccountID NOTIFY changed)
    Q_PROPERTY(QString chipTitle READ chipTitle NOTIFY changed)
    Q_PROPERTY(qint64 chipColorIndex READ chipColorIndex NOTIFY changed)

public:
    explicit ListState(QObject* parent = nullptr);

    QObject* appModelObject() const;
    void setAppModel(QObject* model);

    QString title() const { return title_; }
    qint64 count() const { return count_; }
    bool isSearch() const { return isSearch_; }
    bool isInbox() const { return isInbox_; }
    QString filterLabel() const { return filterLabel_; }
    bool backfillShown() const { return backfillShown_; }
    double backfillValue() const { return backfillValue_; }
    QString backfillHelp() const { return backfillHelp_; }
    QString emptyIcon() const { return emptyIcon_; }
    QString emptyTitle() const { return emptyTitle_; }
    QString emptyDetail() const { return emptyDetail_; }
    bool emptyByNotices() const { return emptyByNotices_; }
    QVariantList notices() const { return notices_; }
    QString placeName() const { return placeName_; }
    QString chipAccountID() const { return chipAccountID_; }
    QString chipTitle() const { return chipTitle_; }
    qint64 chipColorIndex() const { return chipColorIndex_; }

    // "Done" after a search: the inbox of the filtered account (or of all).
    Q_INVOKABLE void openInbox();
    // Puts a sign-in code on the clipboard and says so.
    Q_INVOKABLE void copyCode(const QString& code);
    // Selects the row's conversation and replies to its last message once it has loaded.
    Q_INVOKABLE void replyToThread(const QString& threadID);
    // Selects the row's conversation and moves it to the junk folder.
    Q_INVOKABLE void markSpam(const QString& threadID);
    // Selects the row's conversation and snoozes it with a choice's raw value.
    Q_INVOKABLE void snooze(const QString& threadID, const QString& option);
    // Whether the row's sender is known to be unsubscribed (address case ignored).
    Q_INVOKABLE bool senderUnsubscribed(const QString& email) const;
    // Runs a swipe action's raw value on a row's conversation.
    Q_INVOKABLE void perform(const QString& action, const QString& threadID);

signals:
    void appModelChanged();
    void changed();

private:
    void update();
    // Every value the list shows, to tell whether an update changed any.
    auto shown() const {
        return std::tie(title_, count_, isSearch_, isInbox_, filterLabel_, backfillShown_, backfillValue_, backfillHelp_,
                        emptyIcon_, emptyTitle_, emptyDetail_, emptyByNotices_, notices_, placeName_, chipAccountID_, chipTitle_, chipColorIndex_);
    }

    QPointer<AppModel> model_;
    QMetaObject::Connection pendingReply_;
    QString title_;
    qint64 count_ = 0;
    bool isSearch_ = false;
    bool isInbox_ = false;
    QString filterLabel_;
    bool backfillShown_ = false;
    double backfillValue_ = 0;
    QString backfillHelp_;
    QString emptyIcon_, emptyTitle_, emptyDetail_;
    bool emptyByNotices_ = false;
    QVariantList notices_;
    QString placeName_;
    QString chipAccountID_, chipTitle_;
    qint64 chipColorIndex_ = 0;
};

}  // namespace nimbra::app
