#pragma once
// Signing a password account in again once its server refused the stored password (it was
// changed, or an app password was revoked): the new password is verified against the IMAP
// server exactly as the setup sheet verifies one, kept in the keychain under the account's
// password item, and the account's session signs in again with it. Nothing else about the
// account changes, so its local state stays.
//
// GUI thread only. The sign-in runs as one job on the worker pool; `working` guards it.
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

#include "model/Account.h"
#include "setup/ProviderChoice.h"
#include "setup/SetupServices.h"

namespace nimbra::app {

class Lifeline;
struct SetupFailure;

class PasswordSignInAgain : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* appModel READ appModel WRITE setAppModel NOTIFY changed)
    Q_PROPERTY(QString accountID READ accountID WRITE setAccountID NOTIFY changed)
    Q_PROPERTY(QVariantMap choice READ choice NOTIFY changed)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY changed)
    Q_PROPERTY(bool revealPassword READ revealPassword WRITE setRevealPassword NOTIFY changed)
    Q_PROPERTY(bool working READ working NOTIFY changed)
    Q_PROPERTY(QString progress READ progress NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(bool canSignIn READ canSignIn NOTIFY changed)

public:
    // Over the app model given later through `appModel`.
    explicit PasswordSignInAgain(QObject* parent = nullptr);
    // Over injected services (tests).
    PasswordSignInAgain(SetupServices services, SetupHost host, QObject* parent = nullptr);
    ~PasswordSignInAgain() override;

    // Verifies the typed password, keeps it and signs the session in again; `signedIn`
    // follows, or `error` tells the user why not.
    Q_INVOKABLE void signIn();
    Q_INVOKABLE void openPage(const QString& url);

    QObject* appModel() const;
    void setAppModel(QObject* model);
    QString accountID() const { return accountID_; }
    void setAccountID(const QString& id);
    QVariantMap choice() const;
    QString password() const { return password_; }
    void setPassword(const QString& v) { assign(password_, v); }
    bool revealPassword() const { return revealPassword_; }
    void setRevealPassword(bool v) { assign(revealPassword_, v); }
    bool working() const { return working_; }
    QString progress() const { return progress_; }
    QString error() const { return error_; }
    bool canSignIn() const { return !working_ && !password_.isEmpty() && account_.has_value(); }

signals:
    void changed();
    void signedIn();

private:
    template <typename T>
    void assign(T& field, const T& value) {
        if (field == value) return;
        field = value;
        emit changed();
    }
    ProviderChoice mapped() const;
    // Finds the account of `accountID_` among the app model's (QML may set either first).
    void findAccount();
    void finished(const QString& accountID, const std::optional<SetupFailure>& failure);

    SetupServices services_;
    SetupHost host_;
    std::shared_ptr<Lifeline> line_;
    QPointer<QObject> appModel_;

    QString accountID_;
    std::optional<Account> account_;  // as the app model held it when the id was set
    QString password_;
    bool revealPassword_ = false;
    bool working_ = false;
    QString progress_;
    QString error_;
};

}  // namespace nimbra::app
