/*
 * Fills the sheet's two tables of callbacks with the real program's calls. The core callbacks
 * share one mail service and a keychain taken from it, so what sign-in stores goes through the
 * same keychain. The host callbacks reach the app model through a guarded pointer, because a
 * callback may be called after the model is gone.
 */
#include "setup/SetupServices.h"

#include <QDesktopServices>
#include <QPointer>
#include <QUrl>

#include "accounts/Discovery.h"
#include "accounts/OAuth.h"
#include "accounts/OAuthClients.h"
#include "model/AppModel.h"
#include "sync/MailService.h"

namespace nimbra::app {

SetupServices SetupServices::live(std::shared_ptr<MailService> service) {
    const Keychain keychain = service->keychain();
    SetupServices s;
    s.discover = [](const std::string& email) { return Discovery().discover(email); };
    // Capturing the shared pointer keeps the service alive for as long as any copy of these
    // callbacks exists.
    s.setting = [service](const std::string& key) { return service->store()->setting(key); };
    s.client = [](AuthKind kind, const std::optional<std::string>& saved) {
        return OAuthClients::fromBuildConfig().client(kind, saved);
    };
    s.signIn = [keychain](AuthKind kind, const OAuthClient& client, const std::string& hint, const OpenURL& open) {
        return OAuth(keychain).signIn(kind, client, hint, open);
    };
    s.storeTokens = [keychain](const OAuthTokens& tokens, const Account& account) {
        OAuth(keychain).store(tokens, account);
    };
    s.setSecret = [keychain](const std::string& value, const std::string& key) { keychain.set(value, key); };
    s.verify = [](const Account& account, const Credential& credential) { MailService::verify(account, credential); };
    s.add = [service](const Account& account) { service->add(account); };
    s.update = [service](const Account& account) { service->update(account); };
    s.reconnect = [service](const Account& account) {
        // An account without a running session has nothing to reconnect, so the call does nothing.
        if (const auto session = service->session(account.id)) session->reconnect();
    };
    return s;
}

void SetupServices::keepVerifiedPassword(const Account& account, const std::string& secret) const {
    // verify returns nothing, so only an exception from it keeps the next line from storing the
    // password; the order must stay.
    verify(account, Credential::password(secret));
    setSecret(secret, account.passwordKey());
}

SetupHost SetupHost::of(AppModel& model) {
    QPointer<AppModel> m(&model);
    SetupHost h;
    h.accounts = [m] { return m ? m->accounts() : std::vector<Account>{}; };
    // Without a model, done still runs, so a caller waiting for the reload goes on.
    h.reload = [m](std::function<void()> done) {
        if (m)
            m->reload(std::move(done));
        else if (done)
            done();
    };
    h.openURL = openWebAddress;
    h.openSettings = [m](const std::string& category) {
        if (m) m->openSettings(QString::fromStdString(category));
    };
    return h;
}

void openWebAddress(const std::string& url) {
    // Strict parsing makes a malformed address invalid instead of repairing it into another one.
    const QUrl address(QString::fromStdString(url), QUrl::StrictMode);
    const QString scheme = address.scheme().toLower();
    if (!address.isValid() || (scheme != QLatin1String("https") && scheme != QLatin1String("http"))) return;
    QDesktopServices::openUrl(address);
}

}  // namespace nimbra::app
