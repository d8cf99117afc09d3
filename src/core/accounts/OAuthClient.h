#pragma once
// The registration of this application with an OAuth provider, and one account's token set.
#include <optional>
#include <string>

#include "platform/Date.h"
#include "platform/Json.h"

namespace nimbra {

struct OAuthClient {
    std::string clientID;
    std::string clientSecret;  // empty for a public client

    // True when the client id holds more than blanks.
    bool isConfigured() const;

    friend bool operator==(const OAuthClient&, const OAuthClient&) = default;
};

// Stored as JSON in the account's ".oauth" keychain item.
struct OAuthTokens {
    std::string accessToken;
    std::string refreshToken;
    Date expiry;
    std::optional<std::string> email;  // lower-cased, when the ID token named one
};

// {"clientID", "clientSecret"}: both required when read.
void to_json(json::Json& j, const OAuthClient& c);
void from_json(const json::Json& j, OAuthClient& c);  // throws json::DecodeError
// {"accessToken", "refreshToken", "expiry" (seconds since 2001), "email"?}
void to_json(json::Json& j, const OAuthTokens& t);
void from_json(const json::Json& j, OAuthTokens& t);  // throws json::DecodeError

}  // namespace nimbra
