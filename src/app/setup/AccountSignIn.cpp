/*
 * Fills whichever steps of a browser sign-in the caller left empty with the working ones, so a
 * test can replace a single step and keep the rest.
 */
#include "setup/AccountSignIn.h"

#include "accounts/OAuth.h"
#include "shell/ModalAlert.h"
#include "sync/MailService.h"

namespace nimbra::app {

AccountSignIn AccountSignIn::completed(const Keychain& keychain) const {
    AccountSignIn steps = *this;
    // Each lambda holds its own copy of the keychain, because it runs later on a worker thread,
    // when the caller's reference may be gone.
    if (!steps.signIn)
        steps.signIn = [keychain](AuthKind kind, const OAuthClient& client, const std::string& hint,
                                  const OpenURL& openURL) { return OAuth(keychain).signIn(kind, client, hint, openURL); };
    if (!steps.verify)
        steps.verify = [](const Account& account, const Credential& credential) {
            MailService::verify(account, credential);
        };
    if (!steps.storeTokens)
        steps.storeTokens = [keychain](const OAuthTokens& tokens, const Account& account) {
            OAuth(keychain).store(tokens, account);
        };
    if (!steps.alert) steps.alert = showAlert;
    return steps;
}

}  // namespace nimbra::app
