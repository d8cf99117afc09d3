#pragma once
// Signing an account in again in the browser, as the app model does it: the built-in
// client registrations and each outside step (browser, test sign-in, keychain, alert),
// so that tests run the steps without a browser, a server, the user's keyring or a window.
#include <QString>
#include <functional>
#include <optional>
#include <string>

#include "accounts/Keychain.h"
#include "accounts/OAuthClient.h"
#include "accounts/OAuthClients.h"
#include "model/Account.h"
#include "net/Credential.h"

namespace nimbra::app {

struct AccountSignIn {
    using OpenURL = std::function<void(const std::string& url)>;

    // The built-in registrations; the build's own (AppModel::installSignInClients) when none
    // are given.
    std::optional<OAuthClients> clients;
    // The browser sign-in; runs on a worker thread and hands the page to `openURL`.
    std::function<OAuthTokens(AuthKind kind, const OAuthClient& client, const std::string& emailHint,
                              const OpenURL& openURL)>
        signIn;
    // One sign-in to the account's IMAP server with the credential; worker thread.
    std::function<void(const Account& account, const Credential& credential)> verify;
    // Keeps the token set in the keychain item of the account; worker thread.
    std::function<void(const OAuthTokens& tokens, const Account& account)> storeTokens;
    // A modal alert; `dismissed` runs on the GUI thread once the user has closed it.
    std::function<void(const QString& message, const QString& detail, std::function<void()> dismissed)> alert;

    // This set with every empty step filled by the real one over `keychain`; `clients` is
    // left as it is.
    AccountSignIn completed(const Keychain& keychain) const;
};

}  // namespace nimbra::app
