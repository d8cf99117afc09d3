/*
 * Drives the add-account sheet through its steps: choose a provider, enter an address, sign in,
 * done. The address starts a background lookup whose result fills the server fields and decides
 * between browser sign-in and a password; signing in then runs a second job that proves the
 * credentials before the account is added. Jobs work on copies of the services and fields and hand
 * their results back through line_, which the destructor cuts. While working_ is set, no new
 * lookup or sign-in starts.
 */
#include "setup/AccountSetup.h"

#include <QCoreApplication>
#include <pwd.h>
#include <unistd.h>

#include "accounts/OAuthClients.h"
#include "model/AppModel.h"
#include "model/Background.h"
#include "net/MailError.h"
#include "platform/Crypto.h"
#include "platform/Text.h"
#include "setup/SetupJob.h"
#include "setup/SetupRules.h"
#include "sync/MailService.h"

namespace nimbra::app {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

// Only spaces and tabs at the ends go. Text made of nothing else leaves begin equal to end and
// gives an empty string.
std::string trimBlanks(const QString& text) {
    qsizetype begin = 0, end = text.size();
    while (begin < end && (text[begin] == u' ' || text[begin] == u'\t')) ++begin;
    while (end > begin && (text[end - 1] == u' ' || text[end - 1] == u'\t')) --end;
    return text.mid(begin, end - begin).toStdString();
}

// What the lookup job hands back as one value, so that the job itself writes no member of
// AccountSetup.
struct Lookup {
    std::optional<DiscoveredAccount> found;
    OAuthClient client;
    bool useOAuth = false;
};

}  // namespace

// The gecos field is a comma-separated list that starts with the full name, so "Full Name,Room 4"
// gives "Full Name". It is copied into a QString at once because getpwuid returns storage that a
// later call may overwrite.
QString systemUserFullName() {
    const passwd* entry = getpwuid(getuid());
    if (!entry || !entry->pw_gecos) return {};
    const QString gecos = QString::fromLocal8Bit(entry->pw_gecos);
    return gecos.section(u',', 0, 0).trimmed();
}

AccountSetup::AccountSetup(QObject* parent) : AccountSetup(SetupServices{}, SetupHost{}, parent) {}

AccountSetup::AccountSetup(SetupServices services, SetupHost host, QObject* parent)
    : QObject(parent),
      services_(std::move(services)),
      host_(std::move(host)),
      line_(std::make_shared<Lifeline>(this)),
      name_(systemUserFullName()),
      server_(initialServers()) {}

AccountSetup::~AccountSetup() { line_->cut(); }

void AccountSetup::setServices(SetupServices services, SetupHost host) {
    services_ = std::move(services);
    host_ = std::move(host);
}

QObject* AccountSetup::appModel() const { return appModel_; }

// Services and host are replaced only when the object really is an AppModel; for null or another
// type the earlier ones stay in use, though the property still changes.
void AccountSetup::setAppModel(QObject* object) {
    if (appModel_ == object) return;
    appModel_ = object;
    if (auto* model = qobject_cast<AppModel*>(object)) {
        services_ = SetupServices::live(model->service());
        host_ = SetupHost::of(*model);
    }
    emit changed();
}

std::optional<AuthKind> AccountSetup::oauthKind() const {
    // The qualified name is needed: inside the class a plain oauthKind would find this member and
    // not the free function.
    return nimbra::app::oauthKind(discovered_ ? std::optional(discovered_->provider) : std::nullopt);
}

ProviderChoice AccountSetup::mapped() const {
    return mappedChoice(discovered_ ? std::optional(discovered_->provider) : std::nullopt);
}

// ---- steps ----

void AccountSetup::choose(const QString& raw) {
    const auto choice = providerChoiceFromRaw(raw.toStdString());
    if (!choice) return;
    assign(choice_, *choice);
    setError({});
    setStep(Step::address);
}

// Sign-in can be left only while no job runs, and there is no way back from the first step or from
// done.
void AccountSetup::back() {
    if (step_ == Step::address) {
        setError({});
        setStep(Step::choose);
    } else if (step_ == Step::signIn && !working_) {
        setError({});
        setStep(Step::address);
    }
}

void AccountSetup::findServers() {
    const std::string address = normalizedAddress(email_.toStdString());
    if (!isValidEmail(address) || working_) return;
    // The field takes the normalized address, so the sheet shows, and signIn later uses, exactly
    // what was looked up.
    setEmail(qs(address));
    if (host_.accounts && isPresent(address, host_.accounts())) {
        setError(qs(address + " is already in Tandor."));
        return;
    }
    setWorking(true);
    setProgress(QStringLiteral("Finding your mail servers…"));
    setError({});
    // The job captures copies of the services and the address, not this object, so it can run on
    // while the sheet changes or closes.
    runJob(
        line_,
        [services = services_, address] {
            Lookup lookup;
            lookup.found = services.discover ? services.discover(address) : std::nullopt;
            const DiscoveredAccount d = lookup.found.value_or(fallbackDiscovery());
            if (const auto kind = nimbra::app::oauthKind(d.provider)) {
                const auto saved = services.setting ? services.setting(OAuthClients::settingsKey(*kind)) : std::nullopt;
                if (services.client) lookup.client = services.client(*kind, saved);
                // Microsoft sign-in is chosen whenever discovery asks for it, but Gmail needs a
                // configured client. Gmail without one leaves useOAuth false, and the sheet asks
                // for a password instead.
                lookup.useOAuth = d.auth == AuthKind::oauthMicrosoft ||
                                  (d.provider == Provider::gmail && lookup.client.isConfigured());
            } else {
                lookup.useOAuth = d.auth == AuthKind::oauthMicrosoft;
            }
            return lookup;
        },
        [this, address](JobResult<Lookup> result) {
            // A lookup never fails; a broken settings read counts as nothing found.
            Lookup lookup = result.value.value_or(Lookup{});
            lookupFinished(address, lookup.found, lookup.client, lookup.useOAuth);
        });
}

// Writes the fields directly and signals once at the end, so QML never sees the sign-in step with
// the old servers or a stale error. When nothing was found, the fallback servers are filled in,
// the server fields are shown and the notice asks for them.
void AccountSetup::lookupFinished(const std::string& address, std::optional<DiscoveredAccount> found,
                                  OAuthClient client, bool useOAuth) {
    const DiscoveredAccount d = found.value_or(fallbackDiscovery());
    server_ = d.server;
    username_ = qs(address);
    showServers_ = !found.has_value();
    oauthClient_ = std::move(client);
    useOAuth_ = useOAuth;
    discovered_ = d;
    error_.clear();
    step_ = Step::signIn;
    serversNotFound_ = !found;
    if (!found) error_ = qs(notFoundText(address));
    working_ = false;
    emit changed();
}

void AccountSetup::signIn() {
    if (!discovered_ || working_) return;
    // A port that is none is refused here, before anything connects.
    if (const auto problem = server_.portProblem()) {
        setError(qs(*problem));
        return;
    }
    setWorking(true);
    setError({});
    // The provider matters only once OAuth is chosen: Gmail goes to Google and every other
    // provider to Microsoft.
    const AuthKind auth = !useOAuth_ ? AuthKind::password
                          : discovered_->provider == Provider::gmail ? AuthKind::oauthGoogle
                                                                     : AuthKind::oauthMicrosoft;
    Account account;
    account.id = uuid::make();
    account.email = email_.toStdString();
    account.displayName = trimBlanks(name_);
    account.provider = discovered_->provider;
    account.server = server_;
    // A cleared user name falls back to the address.
    account.username = username_.isEmpty() ? account.email : username_.toStdString();
    account.auth = auth;
    account.colorIndex = 0;
    const std::string secret = typedSecret(password_.toStdString(), discovered_->provider);

    // The accounts are read here, before the job starts, because the job must not call into the
    // host; its duplicate check works on this snapshot.
    const std::vector<Account> present = host_.accounts ? host_.accounts() : std::vector<Account>{};
    auto line = line_;
    // The job calls progress and openURL while it runs. Neither touches a member directly; they
    // post a lambda to the line, and only that lambda uses the object.
    auto progress = [line, this](const std::string& text) { line->post([this, text] { setProgress(qs(text)); }); };
    auto openURL = [line, this](const std::string& url) {
        line->post([this, url] {
            if (host_.openURL) host_.openURL(url);
        });
    };
    runJob(
        line_,
        [services = services_, account, auth, secret, client = oauthClient_, present, progress, openURL]() mutable {
            const std::string connecting = "Connecting to " + account.server.imapHost + "…";
            if (auth != AuthKind::password) {
                progress("Waiting for you to sign in in the browser…");
                const OAuthTokens tokens = services.signIn(auth, client, account.email, openURL);
                // The account takes the identity that really signed in.
                if (tokens.email && *tokens.email != text::lowercased(account.username))
                    account.username = account.email = *tokens.email;
                // findServers checked only the typed address. Someone who types one address and
                // picks another in the browser may have chosen an account already present, so the
                // check runs again on the identity that signed in.
                if (isPresent(account.email, present))
                    throw MailError::notConfigured(account.email + " is already added to Tandor.");
                progress(connecting);
                // The order matters: a throw skips whatever follows, so tokens are stored only
                // after verify returns, and the account is added last on both paths.
                services.verify(account, Credential::oauthToken(tokens.accessToken));
                services.storeTokens(tokens, account);
            } else {
                progress(connecting);
                services.keepVerifiedPassword(account, secret);
            }
            progress("Setting up your inbox…");
            services.add(account);
            return account;
        },
        [this](JobResult<Account> result) {
            if (result.value)
                signInFinished(*result.value);
            else
                signInFailed(*result.failure);
        });
}

// The step and the typed fields stay as they are, so the user can correct one and try again.
void AccountSetup::signInFailed(const SetupFailure& failure) {
    setError(qs(friendly(failure, useOAuth_, mapped(), server_.imapHost)));
    setWorking(false);
}

void AccountSetup::signInFinished(const Account& built) {
    Account account = built;
    // Prefers the host's own copy of the account, if it already lists one with this id, since
    // adding may have changed fields such as the colour.
    if (host_.accounts)
        for (const auto& a : host_.accounts())
            if (a.id == built.id) account = a;
    QPointer<AccountSetup> self(this);
    // Runs after the host's reload when there is one, so the done step appears with the lists
    // already read and working_ stays set until then. The reload may outlast the sheet, hence the
    // check of self.
    auto done = [self, account] {
        if (!self) return;
        self->added_ = account;
        self->error_.clear();
        self->step_ = Step::done;
        self->working_ = false;
        emit self->changed();
    };
    if (host_.reload)
        host_.reload(done);
    else
        done();
}

// Fields not cleared here, such as username_ and useOAuth_, are set again by the next
// lookupFinished. The name stays for the next account.
void AccountSetup::reset() {
    email_.clear();
    password_.clear();
    label_.clear();
    discovered_.reset();
    added_.reset();
    server_ = initialServers();
    error_.clear();
    step_ = Step::choose;
    emit changed();
}

// The label must be saved first, because reset clears both label_ and added_, which saveLabel
// reads.
void AccountSetup::addAnother() {
    saveLabel();
    reset();
}

void AccountSetup::finish() {
    saveLabel();
    emit closeRequested();
}

// Does nothing without an added account or with a blank label, so closing the sheet without naming
// the account writes nothing.
void AccountSetup::saveLabel() {
    const std::string label = trimBlanks(label_);
    if (added_ && !label.empty()) {
        // The account as stored now (the service gave it its colour when it added it), so
        // the label is all this changes.
        Account account = *added_;
        if (host_.accounts)
            for (const auto& a : host_.accounts())
                if (a.id == account.id) account = a;
        account.label = label;
        // Copied out of host_ so that the worker needs nothing from this object.
        auto reload = host_.reload;
        // The label is stored even when the sheet is gone by the time the update ends.
        workerPool().start([update = services_.update, account, reload] {
            try {
                if (update) update(account);
            } catch (...) {
                return;  // a removed account is not brought back; nothing to show
            }
            // The reload goes back to the application's thread, with an empty callback because
            // nothing waits for it. An update that throws never gets here.
            if (reload)
                QMetaObject::invokeMethod(QCoreApplication::instance(), [reload] { reload({}); }, Qt::QueuedConnection);
        });
    }
}

void AccountSetup::cancel() { emit closeRequested(); }

void AccountSetup::openAccountsSettings() {
    emit closeRequested();
    if (host_.openSettings) host_.openSettings("accounts");
}

void AccountSetup::openPage(const QString& url) {
    if (host_.openURL) host_.openURL(url.toStdString());
}

// ---- QML-facing fields ----

QString AccountSetup::stepText() const {
    switch (step_) {
        case Step::choose: return QStringLiteral("choose");
        case Step::address: return QStringLiteral("address");
        case Step::signIn: return QStringLiteral("signIn");
        case Step::done: return QStringLiteral("done");
    }
    return {};
}

QString AccountSetup::imapSecurity() const { return qs(rawValue(server_.imapSecurity)); }
void AccountSetup::setImapSecurity(const QString& v) {
    // Text that names no security mode is ignored and the earlier choice stays.
    if (const auto s = transportSecurityFromRawValue(v.toStdString())) assign(server_.imapSecurity, *s);
}
QString AccountSetup::smtpSecurity() const { return qs(rawValue(server_.smtpSecurity)); }
void AccountSetup::setSmtpSecurity(const QString& v) {
    if (const auto s = transportSecurityFromRawValue(v.toStdString())) assign(server_.smtpSecurity, *s);
}

QString AccountSetup::oauthKindText() const {
    const auto kind = oauthKind();
    return kind ? qs(rawValue(*kind)) : QString();
}

QString AccountSetup::discoveredProvider() const { return discovered_ ? qs(rawValue(discovered_->provider)) : QString(); }

bool AccountSetup::canContinue() const { return isValidEmail(email_.toStdString()) && !working_; }

void AccountSetup::setImapHost(const QString& v) {
    assign(server_.imapHost, v.toStdString());
    serversEntered();
}

void AccountSetup::setSmtpHost(const QString& v) {
    assign(server_.smtpHost, v.toStdString());
    serversEntered();
}

// The notice that asked for the servers goes once they are there; any other error stays.
void AccountSetup::serversEntered() {
    // Both hosts must be filled in: with only the IMAP host typed the notice stays. Clearing the
    // flag then keeps later edits of the hosts from wiping an unrelated error, such as a refused
    // sign-in.
    if (!serversNotFound_ || server_.imapHost.empty() || server_.smtpHost.empty()) return;
    serversNotFound_ = false;
    setError({});
}

// Browser sign-in needs a configured client and no password; the other way needs a password. The
// port is left to signIn, which can explain what is wrong with it.
bool AccountSetup::canSignIn() const {
    if (working_ || server_.imapHost.empty()) return false;
    return useOAuth_ ? oauthClient_.isConfigured() : !password_.isEmpty();
}

QString AccountSetup::signInTitle() const {
    if (!useOAuth_) return QStringLiteral("Sign In");
    return oauthKind() == AuthKind::oauthMicrosoft ? QStringLiteral("Sign in with Microsoft")
                                                   : QStringLiteral("Sign in with Google");
}

QVariantMap AccountSetup::choiceInfo(const QString& raw) const {
    return choiceMap(providerChoiceFromRaw(raw.toStdString()).value_or(ProviderChoice::other));
}

// A choice without app-password help still gets both keys, with an empty address and an empty
// list, so QML can read every map the same way.
QVariantMap choiceMap(ProviderChoice choice) {
    const auto& i = info(choice);
    QStringList steps;
    if (i.appPassword)
        for (const auto& s : i.appPassword->steps) steps << qs(s);
    return {{"id", qs(rawValue(choice))},
            {"label", qs(i.label)},
            {"hint", qs(i.hint)},
            {"placeholder", qs(i.placeholder)},
            {"appPasswordURL", i.appPassword ? qs(i.appPassword->url) : QString()},
            {"steps", steps}};
}

QVariantList AccountSetup::choices() const {
    QVariantList list;
    for (const auto choice : allProviderChoices) list.append(choiceInfo(qs(rawValue(choice))));
    return list;
}

}  // namespace nimbra::app
