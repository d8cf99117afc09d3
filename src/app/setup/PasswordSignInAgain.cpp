/*
 * Checks a newly typed password for an account already added and has it kept for the session to
 * use. Setting the app model or the account id looks the account up again; signing in then hands
 * copies to a worker job, whose outcome returns to the GUI thread through the line. The id travels
 * with the job, so a late answer for another account is told from a current one.
 */
#include "setup/PasswordSignInAgain.h"

#include "model/AppModel.h"
#include "setup/AccountSetup.h"
#include "setup/SetupJob.h"

namespace nimbra::app {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

PasswordSignInAgain::PasswordSignInAgain(QObject* parent) : PasswordSignInAgain(SetupServices{}, SetupHost{}, parent) {}

PasswordSignInAgain::PasswordSignInAgain(SetupServices services, SetupHost host, QObject* parent)
    : QObject(parent), services_(std::move(services)), host_(std::move(host)), line_(std::make_shared<Lifeline>(this)) {}

// The job's callback holds a bare pointer to this object, so the line it is posted through is cut
// before the members go.
PasswordSignInAgain::~PasswordSignInAgain() { line_->cut(); }

QObject* PasswordSignInAgain::appModel() const { return appModel_; }

void PasswordSignInAgain::setAppModel(QObject* object) {
    if (appModel_ == object) return;
    appModel_ = object;
    // A null object, or one of another class, leaves the services and host as they were, so
    // injected ones survive it.
    if (auto* model = qobject_cast<AppModel*>(object)) {
        services_ = SetupServices::live(model->service());
        host_ = SetupHost::of(*model);
    }
    findAccount();
    emit changed();
}

void PasswordSignInAgain::setAccountID(const QString& id) {
    if (accountID_ == id) return;
    accountID_ = id;
    // Another account starts afresh: nothing typed for one is offered to the next.
    password_.clear();
    revealPassword_ = false;
    error_.clear();
    findAccount();
    emit changed();
}

// The account stays empty when the id is unknown or the account doesn't sign in with a password;
// canSignIn is then false and signIn returns at once.
void PasswordSignInAgain::findAccount() {
    account_.reset();
    if (!host_.accounts) return;
    for (const Account& a : host_.accounts())
        if (qs(a.id) == accountID_ && a.auth == AuthKind::password) account_ = a;
}

ProviderChoice PasswordSignInAgain::mapped() const {
    return mappedChoice(account_ ? std::optional(account_->provider) : std::nullopt);
}

QVariantMap PasswordSignInAgain::choice() const { return choiceMap(mapped()); }

void PasswordSignInAgain::signIn() {
    if (working_ || !account_) return;
    assign(working_, true);
    assign(error_, QString());
    assign(progress_, qs("Connecting to " + account_->server.imapHost + "…"));
    const std::string secret = typedSecret(password_.toStdString(), account_->provider);
    runJob(
        line_,
        [services = services_, account = *account_, secret] {
            // The item the session reads, so nothing else about the account changes.
            services.keepVerifiedPassword(account, secret);
            if (services.reconnect) services.reconnect(account);
            // The job's result is held in an optional, which can't hold void, so the work has to
            // return something.
            return true;
        },
        [this, id = accountID_](JobResult<bool> result) { finished(id, result.failure); });
}

void PasswordSignInAgain::finished(const QString& accountID, const std::optional<SetupFailure>& failure) {
    // Cleared before the id is compared: a result for an account no longer shown would otherwise
    // leave the sheet working for good, and signIn would refuse to start.
    assign(working_, false);
    // The sheet was closed, or turned to another account, while the server answered.
    if (accountID != accountID_) return;
    if (failure) {
        assign(error_, qs(friendly(*failure, false, mapped(), account_ ? account_->server.imapHost : std::string(),
                                   FailurePlace::signInAgain)));
        return;
    }
    assign(password_, QString());
    emit signedIn();
}

void PasswordSignInAgain::openPage(const QString& url) {
    if (host_.openURL) host_.openURL(url.toStdString());
}

}  // namespace nimbra::app
