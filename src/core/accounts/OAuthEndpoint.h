#pragma once
// One provider's fixed OAuth settings, and the table of them by sign-in kind.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/Account.h"

namespace nimbra {

struct OAuthEndpoint {
    std::string authorize;     // authorization endpoint URL
    std::string token;         // token endpoint URL
    std::string scopes;        // scope words separated by single spaces
    std::string redirectHost;  // host of the loopback redirect URI
    std::vector<std::pair<std::string, std::string>> extra;  // further authorization parameters, in order

    friend bool operator==(const OAuthEndpoint&, const OAuthEndpoint&) = default;

    // Google's and Microsoft's published endpoints; nothing for password accounts.
    static std::optional<OAuthEndpoint> forKind(AuthKind kind);
};

}  // namespace nimbra
