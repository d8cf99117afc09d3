#include "accounts/OAuth.h"

#include "accounts/LoopbackReceiver.h"
#include "net/MailError.h"
#include "platform/Base64.h"
#include "platform/Crypto.h"
#include "platform/Json.h"
#include "platform/Text.h"
#include "platform/URLComponents.h"

namespace nimbra {
namespace {

constexpr double refreshMargin = 120;  // seconds of validity below which a token is renewed
// The response code of a sign-in that cannot be done just now (as IMAP servers name it):
// the account is tried again later, with no new sign-in asked of the user.
constexpr std::string_view notNowCode = "UNAVAILABLE";

MailError signInAgain(const Account& account) {
    return MailError::authFailed("Sign in to " + account.email + " again.");
}

// Who failed when the token endpoint does: its host, so the user is never told that the
// mail server refused what it was never asked.
std::string serviceName(const OAuthEndpoint& endpoint) {
    const auto url = URLComponents::parse(endpoint.token);
    return url && !url->host.empty() ? url->host : endpoint.token;
}

std::optional<std::string> stringField(const json::Json& j, const char* key) {
    auto it = j.find(key);
    if (it == j.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

}  // namespace

OAuth::OAuth(Keychain keychain, Options options)
    : keychain_(std::move(keychain)),
      http_(options.http ? std::move(options.http) : std::make_shared<HttpClient>()),
      clock_(options.clock ? std::move(options.clock) : Clock::system()),
      endpoints_(std::move(options.endpoints)),
      signInTimeout_(options.signInTimeout) {}

// ---------------------------------------------------------------------------------------
// Browser sign-in

std::string OAuth::randomString(std::size_t length) {
    static constexpr std::string_view alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string out;
    out.reserve(length);
    while (out.size() < length) {
        // Rejection sampling: bytes 248..255 would favour the first eight characters.
        for (unsigned char byte : crypto::randomBytes(length - out.size() + 8)) {
            if (byte >= 248) continue;
            out.push_back(alphabet[byte % alphabet.size()]);
            if (out.size() == length) break;
        }
    }
    return out;
}

std::string OAuth::codeChallenge(std::string_view verifier) {
    return base64::encodeURL(crypto::sha256Bytes(verifier));
}

std::string OAuth::authorizationURL(const Endpoint& endpoint, const OAuthClient& client,
                                    const std::string& redirectURI, const std::string& challenge,
                                    const std::string& state, const std::string& emailHint) {
    query::Items items{
        {"client_id", client.clientID},
        {"redirect_uri", redirectURI},
        {"response_type", "code"},
        {"scope", endpoint.scopes},
        {"code_challenge", challenge},
        {"code_challenge_method", "S256"},
        {"state", state},
        {"login_hint", emailHint},
    };
    items.insert(items.end(), endpoint.extra.begin(), endpoint.extra.end());
    const char separator = endpoint.authorize.find('?') == std::string::npos ? '?' : '&';
    return endpoint.authorize + separator + query::build(items);
}

OAuthTokens OAuth::signIn(AuthKind kind, const OAuthClient& client, const std::string& emailHint,
                          const OpenURL& openURL) {
    auto endpoint = endpoints_(kind);
    if (!endpoint || !client.isConfigured())
        throw MailError::notConfigured("Browser sign-in isn't set up in this copy of Tandor.");

    const std::string verifier = randomString(64);
    const std::string state = randomString(24);

    LoopbackReceiver receiver("/", state);
    const int port = receiver.start();
    const std::string redirectURI = "http://" + endpoint->redirectHost + ":" + std::to_string(port);

    openURL(authorizationURL(*endpoint, client, redirectURI, codeChallenge(verifier), state, emailHint));
    const auto parameters = receiver.waitForCallback(signInTimeout_);

    auto get = [&](const char* name) -> std::optional<std::string> {
        auto it = parameters.find(name);
        if (it == parameters.end()) return std::nullopt;
        return it->second;
    };
    if (get("state") != state) throw MailError::authFailed("The sign-in response did not match this request.");
    if (auto code = get("code")) {
        Form form{
            {"client_id", client.clientID},
            {"code", *code},
            {"code_verifier", verifier},
            {"grant_type", "authorization_code"},
            {"redirect_uri", redirectURI},
        };
        if (!client.clientSecret.empty()) form.emplace_back("client_secret", client.clientSecret);
        return requestTokens(*endpoint, form, std::nullopt);
    }
    const auto error = get("error");
    if (error == "access_denied") throw MailError::authFailed("Sign-in was cancelled.");
    if (auto description = get("error_description")) throw MailError::authFailed(text::replacingControls(*description));
    if (error) throw MailError::authFailed(text::replacingControls(*error));
    throw MailError::authFailed("Sign-in was cancelled.");
}

// ---------------------------------------------------------------------------------------
// Tokens

std::optional<OAuthTokens> OAuth::storedTokens(const Account& account) const {
    auto stored = keychain_.lookup(account.oauthKey());
    if (!stored) return std::nullopt;
    try {
        return json::parse(*stored).get<OAuthTokens>();
    } catch (const std::exception&) {
        return std::nullopt;  // an unreadable set means signing in again
    }
}

void OAuth::store(const OAuthTokens& tokens, const Account& account) const {
    keychain_.set(json::Json(tokens).dump(), account.oauthKey());
}

std::string OAuth::accessToken(const Account& account, const OAuthClient& client) {
    auto endpoint = endpoints_(account.auth);
    if (!endpoint) throw signInAgain(account);
    auto tokens = storedTokens(account);
    if (!tokens) throw signInAgain(account);
    if (tokens->expiry.timeIntervalSince(clock_->now()) > refreshMargin) return tokens->accessToken;
    return refresher_.token(account.id, [&] { return refresh(account, client, *endpoint); });
}

std::string OAuth::refresh(const Account& account, const OAuthClient& client, const Endpoint& endpoint) {
    auto tokens = storedTokens(account);
    if (!tokens) throw signInAgain(account);
    // Another caller may have refreshed between our read and getting the refresh slot.
    if (tokens->expiry.timeIntervalSince(clock_->now()) > refreshMargin) return tokens->accessToken;
    try {
        Form form{
            {"client_id", client.clientID},
            {"grant_type", "refresh_token"},
            {"refresh_token", tokens->refreshToken},
        };
        if (!client.clientSecret.empty()) form.emplace_back("client_secret", client.clientSecret);
        OAuthTokens fresh = requestTokens(endpoint, form, tokens);
        store(fresh, account);
        return fresh.accessToken;
    } catch (const MailError& error) {
        // A refusal means the stored grant is no good: the user signs in again. What is
        // only failing for now (a service busy, a reply that is no answer) carries a
        // response code that says so and is shown as the provider put it.
        if (error.kind() == MailError::Kind::authFailed && !error.serverCode()) throw signInAgain(account);
        throw;
    }
}

OAuthTokens OAuth::requestTokens(const Endpoint& endpoint, const Form& form,
                                 const std::optional<OAuthTokens>& previous) const {
    HttpRequest request;
    request.method = "POST";
    request.url = endpoint.token;
    request.timeout = 60;
    request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}, {"Accept", "application/json"}};
    request.body = query::buildForm(form);
    request.maxResponseBytes = 1024 * 1024;
    HttpResponse response;
    try {
        response = http_->perform(request);
    } catch (const HttpError&) {
        // No answer at all (no such host, a refused or broken connection, a time-out): the
        // user is told which service could not be reached, not the network library's words.
        throw MailError::notConfigured("The sign-in service at " + serviceName(endpoint) + " could not be reached.");
    }

    // Outages, rate limits and time-outs are ordinary failures: the caller retries later,
    // and the account is not shown as needing a new sign-in.
    if (response.status >= 500 || response.status == 429 || response.status == 408)
        throw MailError::notConfigured("The sign-in service at " + serviceName(endpoint) + " is unavailable (" +
                                       std::to_string(response.status) + ").");

    // Every refusal reads as a failed sign-in. During a refresh (an earlier set) only what
    // is plainly temporary carries the code that says "not now", so the account is tried
    // again like a failing server: the service saying it is busy, or a reply that is no
    // answer at all. Every other refusal means the stored grant will not work again, and
    // retrying it each cycle would never get anywhere: the user is asked to sign in again.
    const bool signingIn = !previous;
    const bool refused = response.status >= 400;
    auto notNow = [&](const std::string& explanation) {
        MailError error = MailError::authFailed(explanation);
        return signingIn ? error : error.withServerCode(std::string(notNowCode));
    };
    const std::string_view unreadable = "The sign-in service sent an unreadable reply.";
    // A refusal with no body at all (a bare 401) is still a refusal.
    if (refused && text::trimmedWhitespaceAndNewlines(response.body).empty())
        throw MailError::authFailed("Sign-in failed.");
    const json::Json body = json::parse(response.body);
    if (!body.is_object()) throw notNow(std::string(unreadable));

    if (auto access = stringField(body, "access_token")) {
        OAuthTokens tokens;
        tokens.accessToken = std::move(*access);
        if (auto refreshToken = stringField(body, "refresh_token"))
            tokens.refreshToken = std::move(*refreshToken);
        else if (previous)
            tokens.refreshToken = previous->refreshToken;
        else
            throw MailError::authFailed("The provider did not grant long-term access.");
        double lifetime = 3600;
        if (auto it = body.find("expires_in"); it != body.end() && it->is_number()) lifetime = it->get<double>();
        if (auto idToken = stringField(body, "id_token"); idToken && email(*idToken))
            tokens.email = email(*idToken);
        else if (previous)
            tokens.email = previous->email;
        tokens.expiry = clock_->now().adding(lifetime);
        return tokens;
    }

    const auto error = stringField(body, "error");
    const auto description = stringField(body, "error_description");
    // A success status without a token or an error is no answer to the request.
    if (!error && !refused) throw notNow(std::string(unreadable));
    const std::string explanation =
        text::replacingControls(description ? *description : error ? *error : std::string("Sign-in failed."));
    if (error == "temporarily_unavailable") throw notNow(explanation);
    throw MailError::authFailed(explanation);
}

std::optional<std::string> OAuth::email(std::string_view idToken) {
    std::vector<std::string> pieces;
    for (auto& piece : text::split(idToken, "."))
        if (!piece.empty()) pieces.push_back(std::move(piece));
    if (pieces.size() < 2) return std::nullopt;

    std::string payload = pieces[1];
    for (char& c : payload) {
        if (c == '-') c = '+';
        else if (c == '_') c = '/';
    }
    while (payload.size() % 4 != 0) payload.push_back('=');
    auto bytes = base64::decodeStrict(payload);
    if (!bytes) return std::nullopt;

    json::Json claims;
    try {
        claims = json::parse(*bytes);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (!claims.is_object()) return std::nullopt;
    auto address = stringField(claims, "email");
    if (!address) address = stringField(claims, "preferred_username");
    if (!address || address->find('@') == std::string::npos) return std::nullopt;
    return text::lowercased(*address);
}

}  // namespace nimbra
