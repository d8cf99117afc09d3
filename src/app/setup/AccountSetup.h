#pragma once
// The state and the steps of the add-account sheet: choose a provider, give the address
// (the servers are looked up), sign in in the browser or with a password (verified against
// the IMAP server, the secret kept in the keychain, the account handed to the mail
// service), and a closing page with an optional label.
//
// GUI thread only. A lookup and a sign-in each run as one job on the worker pool; `working`
// guards both against a second start. Neither is cancelled by Back or by closing the sheet:
// a sign-in under way still adds its account.
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>
#include <string>

#include "accounts/DiscoveredAccount.h"
#include "accounts/OAuthClient.h"
#include "model/Account.h"
#include "setup/ProviderChoice.h"
#include "setup/SetupServices.h"

namespace nimbra::app {

class Lifeline;

class AccountSetup : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* appModel READ appModel WRITE setAppModel NOTIFY changed)
    Q_PROPERTY(QString step READ stepText NOTIFY changed)
    Q_PROPERTY(int stepIndex READ stepIndex NOTIFY changed)
    Q_PROPERTY(QString choice READ choiceText NOTIFY changed)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY changed)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY changed)
    Q_PROPERTY(bool revealPassword READ revealPassword WRITE setRevealPassword NOTIFY changed)
    Q_PROPERTY(QString imapHost READ imapHost WRITE setImapHost NOTIFY changed)
    Q_PROPERTY(int imapPort READ imapPort WRITE setImapPort NOTIFY changed)
    Q_PROPERTY(QString imapSecurity READ imapSecurity WRITE setImapSecurity NOTIFY changed)
    Q_PROPERTY(QString smtpHost READ smtpHost WRITE setSmtpHost NOTIFY changed)
    Q_PROPERTY(int smtpPort READ smtpPort WRITE setSmtpPort NOTIFY changed)
    Q_PROPERTY(QString smtpSecurity READ smtpSecurity WRITE setSmtpSecurity NOTIFY changed)
    Q_PROPERTY(QString username READ username WRITE setUsername NOTIFY changed)
    Q_PROPERTY(bool useOAuth READ useOAuth WRITE setUseOAuth NOTIFY changed)
    Q_PROPERTY(bool showServers READ showServers WRITE setShowServers NOTIFY changed)
    Q_PROPERTY(bool working READ working NOTIFY changed)
    Q_PROPERTY(QString progress READ progress NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(QString label READ label WRITE setLabel NOTIFY changed)
    Q_PROPERTY(QString oauthKind READ oauthKindText NOTIFY changed)
    Q_PROPERTY(bool oauthConfigured READ oauthConfigured NOTIFY changed)
    Q_PROPERTY(QString discoveredProvider READ discoveredProvider NOTIFY changed)
    Q_PROPERTY(QString mappedChoice READ mappedChoiceText NOTIFY changed)
    Q_PROPERTY(bool hasAdded READ hasAdded NOTIFY changed)
    Q_PROPERTY(QString addedEmail READ addedEmail NOTIFY changed)
    Q_PROPERTY(QString addedHost READ addedHost NOTIFY changed)
    Q_PROPERTY(bool canContinue READ canContinue NOTIFY changed)
    Q_PROPERTY(bool canSignIn READ canSignIn NOTIFY changed)
    Q_PROPERTY(QString signInTitle READ signInTitle NOTIFY changed)
    Q_PROPERTY(QVariantList choices READ choices CONSTANT)

public:
    enum class Step { choose, address, signIn, done };

    // A sheet over the app model given later through `appModel`.
    explicit AccountSetup(QObject* parent = nullptr);
    // A sheet over injected services (tests).
    AccountSetup(SetupServices services, SetupHost host, QObject* parent = nullptr);
    ~AccountSetup() override;

    // Replaces what the sheet talks to (a sheet made by QML over other services).
    void setServices(SetupServices services, SetupHost host);

    // ---- state ----
    Step step() const { return step_; }
    ProviderChoice choice() const { return choice_; }
    const std::optional<DiscoveredAccount>& discovered() const { return discovered_; }
    const ServerConfig& server() const { return server_; }
    const OAuthClient& oauthClient() const { return oauthClient_; }
    const std::optional<Account>& added() const { return added_; }
    std::optional<AuthKind> oauthKind() const;
    ProviderChoice mapped() const;

    // ---- operations ----
    Q_INVOKABLE void choose(const QString& choice);
    Q_INVOKABLE void back();
    Q_INVOKABLE void findServers();
    Q_INVOKABLE void signIn();
    Q_INVOKABLE void reset();
    // The done step's "Add Another Account": the short name typed for the account just added
    // is kept, as Done keeps it, before the sheet starts over.
    Q_INVOKABLE void addAnother();
    Q_INVOKABLE void finish();
    Q_INVOKABLE void cancel();
    // Closes the sheet and shows the Accounts pane of the settings window.
    Q_INVOKABLE void openAccountsSettings();
    Q_INVOKABLE void openPage(const QString& url);
    Q_INVOKABLE QVariantMap choiceInfo(const QString& choice) const;

    // ---- QML-facing fields ----
    QObject* appModel() const;
    void setAppModel(QObject* model);
    QString stepText() const;
    int stepIndex() const { return static_cast<int>(step_); }
    QString choiceText() const { return QString::fromStdString(rawValue(choice_)); }
    QString name() const { return name_; }
    void setName(const QString& v) { assign(name_, v); }
    QString email() const { return email_; }
    void setEmail(const QString& v) { assign(email_, v); }
    QString password() const { return password_; }
    void setPassword(const QString& v) { assign(password_, v); }
    bool revealPassword() const { return revealPassword_; }
    void setRevealPassword(bool v) { assign(revealPassword_, v); }
    QString imapHost() const { return QString::fromStdString(server_.imapHost); }
    void setImapHost(const QString& v);
    int imapPort() const { return static_cast<int>(server_.imapPort); }
    void setImapPort(int v) { assign(server_.imapPort, std::int64_t(v)); }
    QString imapSecurity() const;
    void setImapSecurity(const QString& v);
    QString smtpHost() const { return QString::fromStdString(server_.smtpHost); }
    void setSmtpHost(const QString& v);
    int smtpPort() const { return static_cast<int>(server_.smtpPort); }
    void setSmtpPort(int v) { assign(server_.smtpPort, std::int64_t(v)); }
    QString smtpSecurity() const;
    void setSmtpSecurity(const QString& v);
    QString username() const { return username_; }
    void setUsername(const QString& v) { assign(username_, v); }
    bool useOAuth() const { return useOAuth_; }
    void setUseOAuth(bool v) { assign(useOAuth_, v); }
    bool showServers() const { return showServers_; }
    void setShowServers(bool v) { assign(showServers_, v); }
    bool working() const { return working_; }
    QString progress() const { return progress_; }
    QString error() const { return error_; }
    QString label() const { return label_; }
    void setLabel(const QString& v) { assign(label_, v); }
    QString oauthKindText() const;
    bool oauthConfigured() const { return oauthClient_.isConfigured(); }
    QString discoveredProvider() const;
    QString mappedChoiceText() const { return QString::fromStdString(rawValue(mapped())); }
    bool hasAdded() const { return added_.has_value(); }
    QString addedEmail() const { return added_ ? QString::fromStdString(added_->email) : QString(); }
    QString addedHost() const { return added_ ? QString::fromStdString(added_->server.imapHost) : QString(); }
    bool canContinue() const;
    bool canSignIn() const;
    QString signInTitle() const;
    QVariantList choices() const;

signals:
    void changed();
    // The sheet should close.
    void closeRequested();

private:
    // Stores the label typed on the done step for the account just added, if any.
    void saveLabel();
    template <typename T>
    void assign(T& field, const T& value) {
        if (field == value) return;
        field = value;
        emit changed();
    }
    void setStep(Step step) { assign(step_, step); }
    void setError(const QString& text) {
        serversNotFound_ = false;
        assign(error_, text);
    }
    void serversEntered();
    void setProgress(const QString& text) { assign(progress_, text); }
    void setWorking(bool value) { assign(working_, value); }
    void lookupFinished(const std::string& address, std::optional<DiscoveredAccount> found, OAuthClient client,
                        bool useOAuth);
    void signInFailed(const struct SetupFailure& failure);
    void signInFinished(const Account& account);

    SetupServices services_;
    SetupHost host_;
    std::shared_ptr<Lifeline> line_;
    QPointer<QObject> appModel_;

    Step step_ = Step::choose;
    ProviderChoice choice_ = ProviderChoice::gmail;
    QString name_;
    QString email_;
    QString password_;
    bool revealPassword_ = false;
    std::optional<DiscoveredAccount> discovered_;
    ServerConfig server_;
    QString username_;
    bool useOAuth_ = false;
    bool showServers_ = false;
    bool serversNotFound_ = false;  // the error says to enter the servers by hand
    bool working_ = false;
    QString progress_;
    QString error_;
    OAuthClient oauthClient_;
    std::optional<Account> added_;
    QString label_;
};

// The full name of the user logged in to this computer, empty when the system has none.
QString systemUserFullName();

// A provider choice as the sheets' QML reads it: id, label, hint, placeholder, and the
// app-password page and steps (empty where the provider has none).
QVariantMap choiceMap(ProviderChoice choice);

}  // namespace nimbra::app
