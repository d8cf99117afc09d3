#pragma once
// What the Accounts pane does beyond showing the app model's accounts: the status line of
// each card, saving a card's label and sender name, removing an account, and the user's
// own browser sign-in clients kept in the store's settings.
//
// GUI thread; store and service calls run on the worker pool and come back queued. None
// of them is cancelled when the pane goes: a save or removal still completes.
#include <QObject>
#include <QPointer>
#include <QThreadPool>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "accounts/OAuthClient.h"
#include "accounts/OAuthClients.h"
#include "model/Account.h"
#include "sync/SyncState.h"

namespace nimbra {
class MailService;
}

namespace nimbra::app {

class AppModel;
class Lifeline;

// The status line of an account card: its text and the colour of its dot ("green",
// "secondary", "orange", "red").
struct AccountStatus {
    std::string text;
    std::string color;
    friend bool operator==(const AccountStatus&, const AccountStatus&) = default;
};
AccountStatus accountStatus(const std::optional<SyncState>& state);

// The account with a new label and sender name, both trimmed of spaces and tabs; an empty
// name keeps the old one. None when nothing changes.
std::optional<Account> renamed(const Account& account, const std::string& label, const std::string& displayName);

// The label and sender name of an account card.
struct AccountCardTexts {
    std::string label;
    std::string name;
};
// What a card's save stores: the fields the user changed from what the card showed, over
// the stored account; none when that changes nothing.
std::optional<Account> edited(const Account& stored, const AccountCardTexts& shown, const AccountCardTexts& typed);

// The saved client of the settings text: both members must decode; else an empty client.
OAuthClient savedClient(const std::optional<std::string>& text);

class AccountsPaneModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* appModel READ appModel WRITE setAppModel NOTIFY appModelChanged)
    Q_PROPERTY(bool needsClients READ needsClients CONSTANT)
    Q_PROPERTY(QString googleClientID READ googleClientID WRITE setGoogleClientID NOTIFY clientsChanged)
    Q_PROPERTY(QString googleClientSecret READ googleClientSecret WRITE setGoogleClientSecret NOTIFY clientsChanged)
    Q_PROPERTY(QString microsoftClientID READ microsoftClientID WRITE setMicrosoftClientID NOTIFY clientsChanged)
    Q_PROPERTY(bool clientsLoaded READ clientsLoaded NOTIFY clientsChanged)
    Q_PROPERTY(bool savedClients READ savedClients NOTIFY savedClientsChanged)
    Q_PROPERTY(QString clientsFooter READ clientsFooter CONSTANT)

public:
    struct Host {
        std::shared_ptr<MailService> service;
        std::function<void(std::function<void()>)> reload;
        std::function<std::map<std::string, SyncState>()> syncStates;
        std::function<std::vector<Account>()> accounts;
        // Removes the account, keeping what the user wrote, then reloads; the service's
        // removal and a reload when empty.
        std::function<void(const std::string&, std::function<void()>)> remove;
        // What becomes of the account's drafts and scheduled messages; empty for none.
        std::function<std::string(const std::string&)> removalNote;
    };

    explicit AccountsPaneModel(QObject* parent = nullptr);
    AccountsPaneModel(Host host, OAuthClients builtIn, QObject* parent = nullptr);
    ~AccountsPaneModel() override;

    QObject* appModel() const { return appModel_; }
    void setAppModel(QObject* model);

    // Whether either built-in registration is missing, so the user may paste their own.
    bool needsClients() const;
    const OAuthClient& google() const { return google_; }
    const OAuthClient& microsoft() const { return microsoft_; }
    QString googleClientID() const { return QString::fromStdString(google_.clientID); }
    void setGoogleClientID(const QString& v);
    QString googleClientSecret() const { return QString::fromStdString(google_.clientSecret); }
    void setGoogleClientSecret(const QString& v);
    QString microsoftClientID() const { return QString::fromStdString(microsoft_.clientID); }
    void setMicrosoftClientID(const QString& v);
    // Whether the saved clients have been read into the fields; until then a save would
    // write empty fields over them, so it does nothing.
    bool clientsLoaded() const { return clientsLoaded_; }
    bool savedClients() const { return savedClients_; }
    QString clientsFooter() const;

    // Fills the client fields from the store (Google first, then Microsoft).
    Q_INVOKABLE void loadClients();
    // Writes both clients, Google first, then marks them saved; nothing before they loaded.
    Q_INVOKABLE void saveClients();
    // Removes the account and its downloaded mail, then reloads; a failure is dropped.
    Q_INVOKABLE void remove(const QString& accountID);
    // The question before removing, beyond the downloaded mail: what becomes of the
    // account's drafts and scheduled messages; empty when it has none.
    Q_INVOKABLE QString removalNote(const QString& accountID) const;
    // Stores the label or sender name the user changed from what the card showed
    // (`shownLabel`, `shownName`), then reloads; nothing when neither changed.
    Q_INVOKABLE void saveCard(const QString& accountID, const QString& shownLabel, const QString& shownName,
                              const QString& label, const QString& name);
    Q_INVOKABLE QVariantMap status(const QString& accountID) const;
    // Returns once the saves and removals started so far have been stored.
    Q_INVOKABLE void finishWrites() { writes_.waitForDone(); }
    // The status line of an entry of the app model's `syncStates` ({kind, message}); no
    // entry yet reads as connected.
    Q_INVOKABLE QVariantMap statusOf(const QVariant& state) const;

signals:
    void appModelChanged();
    void clientsChanged();
    void savedClientsChanged();

private:
    void reloadAfter(std::function<void()> work);

    Host host_;
    OAuthClients builtIn_;
    std::shared_ptr<Lifeline> line_;
    QPointer<QObject> appModel_;
    OAuthClient google_;
    OAuthClient microsoft_;
    bool clientsLoaded_ = false;
    bool savedClients_ = false;
    // One writer, in order: two quick saves of a card must land as the user made them.
    // Declared last, so it is destroyed (and waits for its writes) first.
    QThreadPool writes_;
};

}  // namespace nimbra::app
