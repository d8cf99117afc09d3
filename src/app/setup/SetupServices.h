#pragma once
// What the add-account sheet needs outside itself. The core side blocks and runs on a
// worker thread (lookup, saved clients, browser sign-in, keychain, verification, adding);
// the host side runs on the GUI thread (the app model's accounts, reload, the browser and
// the settings window). Tests put fakes in both.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "accounts/DiscoveredAccount.h"
#include "accounts/OAuthClient.h"
#include "model/Account.h"
#include "net/Credential.h"

namespace nimbra {
class MailService;
}

namespace nimbra::app {

class AppModel;

struct SetupServices {
    using OpenURL = std::function<void(const std::string&)>;

    std::function<std::optional<DiscoveredAccount>(const std::string& email)> discover;
    // The store's key-value setting, none when unset.
    std::function<std::optional<std::string>(const std::string& key)> setting;
    // The client a browser sign-in of that kind uses, given the saved settings text.
    std::function<OAuthClient(AuthKind kind, const std::optional<std::string>& saved)> client;
    std::function<OAuthTokens(AuthKind kind, const OAuthClient& client, const std::string& emailHint,
                              const OpenURL& openURL)>
        signIn;
    std::function<void(const OAuthTokens& tokens, const Account& account)> storeTokens;
    std::function<void(const std::string& value, const std::string& key)> setSecret;
    std::function<void(const Account& account, const Credential& credential)> verify;
    std::function<void(const Account& account)> add;
    std::function<void(const Account& account)> update;
    // The account's session drops its connections and signs in again at once, with what
    // the keychain now holds, past an earlier refusal.
    std::function<void(const Account& account)> reconnect;

    // Checks a password against the account's IMAP server and keeps it under the account's
    // password item only once the server took it: how every password enters the keychain,
    // for a new account and for one signed in again.
    void keepVerifiedPassword(const Account& account, const std::string& secret) const;

    // The real core: server discovery, the build's and the user's saved sign-in clients,
    // browser sign-in, the keychain the service's sessions read, and the service's verify,
    // add, update and sessions.
    static SetupServices live(std::shared_ptr<MailService> service);
};

struct SetupHost {
    std::function<std::vector<Account>()> accounts;
    std::function<void(std::function<void()> done)> reload;
    std::function<void(const std::string& url)> openURL;
    std::function<void(const std::string& category)> openSettings;

    // The app model's accounts, reload and settings window; the desktop's browser.
    static SetupHost of(AppModel& model);
};

// Opens an http or https address in the default browser; anything else is ignored.
void openWebAddress(const std::string& url);

}  // namespace nimbra::app
