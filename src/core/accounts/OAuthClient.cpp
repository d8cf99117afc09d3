/*
 * Converts client registrations and token sets to and from JSON, each reader expecting the keys
 * its writer puts out.
 */
#include "accounts/OAuthClient.h"

#include "platform/Text.h"

namespace nimbra {

bool OAuthClient::isConfigured() const { return !text::trimmed(clientID).empty(); }

void to_json(json::Json& j, const OAuthClient& c) {
    j = json::Json::object();
    j["clientID"] = c.clientID;
    j["clientSecret"] = c.clientSecret;
}

void from_json(const json::Json& j, OAuthClient& c) {
    c.clientID = json::required<std::string>(j, "clientID");
    // An empty secret must still be present as a key. If it is absent, this throws after clientID
    // was already overwritten, leaving c half filled.
    c.clientSecret = json::required<std::string>(j, "clientSecret");
}

void to_json(json::Json& j, const OAuthTokens& t) {
    j = json::Json::object();
    j["accessToken"] = t.accessToken;
    j["refreshToken"] = t.refreshToken;
    j["expiry"] = json::encodeDate2001(t.expiry);
    json::putOptional(j, "email", t.email);
}

void from_json(const json::Json& j, OAuthTokens& t) {
    t.accessToken = json::required<std::string>(j, "accessToken");
    t.refreshToken = json::required<std::string>(j, "refreshToken");
    t.expiry = json::requiredDate2001(j, "expiry");
    // Unlike the fields above, a missing email doesn't make the set unreadable.
    t.email = json::optional<std::string>(j, "email");
}

}  // namespace nimbra
