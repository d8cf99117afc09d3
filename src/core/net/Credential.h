#pragma once
// What IMAP and SMTP sign in with: a password (or app password) or an OAuth 2 access token.
#include <string>

namespace nimbra {

struct Credential {
    enum class Kind { password, oauthToken };
    Kind kind = Kind::password;
    std::string secret;

    static Credential password(std::string value) { return {Kind::password, std::move(value)}; }
    static Credential oauthToken(std::string value) { return {Kind::oauthToken, std::move(value)}; }

    friend bool operator==(const Credential&, const Credential&) = default;
};

}  // namespace nimbra
