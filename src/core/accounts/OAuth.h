#pragma once
// OAuth 2 for Google and Microsoft accounts: the browser sign-in (authorization code with
// PKCE and a loopback redirect), the token set kept in the keychain, the token request, and
// access tokens refreshed once per account when they are about to expire.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "accounts/Keychain.h"
#include "accounts/OAuthClient.h"
#include "accounts/OAuthEndpoint.h"
#include "accounts/OAuthRefresher.h"
#include "model/Account.h"
#include "net/Http.h"
#include "net/QueryString.h"
#include "platform/Clock.h"

namespace nimbra {

struct OAuthOptions {
    std::shared_ptr<HttpClient> http;  // a default client when empty
    std::shared_ptr<Clock> clock;      // the system clock when empty
    // The provider endpoints; tests point them at a local fake provider.
    std::function<std::optional<OAuthEndpoint>(AuthKind)> endpoints = OAuthEndpoint::forKind;
    double signInTimeout = 300;  // seconds the browser has to come back
};

class OAuth {
public:
    using Endpoint = OAuthEndpoint;
    using Form = query::Items;
    using OpenURL = std::function<void(const std::string&)>;

    using Options = OAuthOptions;

    explicit OAuth(Keychain keychain, Options options = {});

    // --- browser sign-in -------------------------------------------------------------
    // Opens a loopback listener, hands the authorization URL to `openURL`, waits for the
    // redirect and exchanges the code. Returns the new token set without storing it.
    OAuthTokens signIn(AuthKind kind, const OAuthClient& client, const std::string& emailHint,
                       const OpenURL& openURL);

    // --- tokens ----------------------------------------------------------------------
    // The account's stored set; nothing when there is none or it does not decode. Throws
    // MailError::notConfigured when the keychain could not be read, so a locked keyring is
    // never taken for a signed-out account.
    std::optional<OAuthTokens> storedTokens(const Account& account) const;
    // Throws the keychain's MailError::notConfigured when it refuses.
    void store(const OAuthTokens& tokens, const Account& account) const;

    // A bearer token for IMAP and SMTP: the stored one while more than 120 s remain,
    // else a refreshed one (one refresh per account at a time). A refusal gives
    // MailError::authFailed "Sign in to <email> again."; other failures pass unchanged.
    std::string accessToken(const Account& account, const OAuthClient& client);

    // POSTs the form to the token endpoint and reads the reply. Rate limits, time-outs,
    // outages and a service that cannot be reached are ordinary failures, a sentence that
    // names the sign-in service by its host (MailError::notConfigured); a body that is not
    // JSON is the reader's error. Refusals and an unreadable reply are MailError::authFailed; during
    // a refresh (a `previous` set) only "temporarily_unavailable" and a reply that is no
    // answer carry the server code "UNAVAILABLE", so they are not taken for a refused
    // credential and a later refresh may get past them.
    OAuthTokens requestTokens(const Endpoint& endpoint, const Form& form,
                              const std::optional<OAuthTokens>& previous) const;

    // --- helpers ---------------------------------------------------------------------
    // The lower-cased address in an ID token's "email" (else "preferred_username") claim.
    // The token is not verified: the address is only a label.
    static std::optional<std::string> email(std::string_view idToken);
    // `length` characters drawn uniformly from A-Z, a-z, 0-9 with the secure random source.
    static std::string randomString(std::size_t length);
    // PKCE S256: unpadded base64url of SHA-256 of the verifier.
    static std::string codeChallenge(std::string_view verifier);
    // The authorization URL of one sign-in, parameters in their fixed order.
    static std::string authorizationURL(const Endpoint& endpoint, const OAuthClient& client,
                                        const std::string& redirectURI, const std::string& challenge,
                                        const std::string& state, const std::string& emailHint);

private:
    std::string refresh(const Account& account, const OAuthClient& client, const Endpoint& endpoint);

    Keychain keychain_;
    std::shared_ptr<HttpClient> http_;
    std::shared_ptr<Clock> clock_;
    std::function<std::optional<Endpoint>(AuthKind)> endpoints_;
    double signInTimeout_;
    OAuthRefresher refresher_;
};

}  // namespace nimbra
