#pragma once
// One configured mail account: its provider, servers, sign-in method and how the
// window shows it. The store keeps each account as its JSON document.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "mime/Address.h"
#include "model/Hashing.h"
#include "model/RawValue.h"
#include "net/TransportSecurity.h"
#include "platform/Json.h"

namespace nimbra {

// The mail service an account belongs to.
enum class Provider { gmail, icloud, outlook, yahoo, aol, fastmail, zoho, other };

inline constexpr std::array<Provider, 8> allProviders{
    Provider::gmail, Provider::icloud, Provider::outlook, Provider::yahoo,
    Provider::aol,   Provider::fastmail, Provider::zoho, Provider::other};

std::string rawValue(Provider p);
std::string title(Provider p);  // shown to the user: "Gmail", "iCloud", …
template <>
std::optional<Provider> fromRawValue<Provider>(std::string_view raw);

// How an account signs in.
enum class AuthKind { password, oauthGoogle, oauthMicrosoft };

std::string rawValue(AuthKind k);
template <>
std::optional<AuthKind> fromRawValue<AuthKind>(std::string_view raw);

// The IMAP and SMTP servers of an account.
struct ServerConfig {
    std::string imapHost;
    std::int64_t imapPort = 0;
    TransportSecurity imapSecurity = TransportSecurity::tls;
    std::string smtpHost;
    std::int64_t smtpPort = 0;
    TransportSecurity smtpSecurity = TransportSecurity::tls;

    // The sentence for a port outside 1-65535, the IMAP port's first; none when both are
    // ports. Nothing connects to, or keeps, such a server: no port number wraps around.
    std::optional<std::string> portProblem() const;

    friend bool operator==(const ServerConfig&, const ServerConfig&) = default;
};

struct Account {
    std::string id;  // identity: never changes; keys rows, sessions and keychain items
    std::string email;
    std::string displayName;
    Provider provider = Provider::other;
    ServerConfig server;
    std::string username;
    AuthKind auth = AuthKind::password;
    std::int64_t colorIndex = 0;
    std::optional<std::string> label;  // a short name the user gave the account

    // The account's own mailbox, named with displayName.
    Address address() const { return Address{displayName, email}; }
    // Keychain item names; plain concatenations, nothing escaped.
    std::string passwordKey() const { return "account." + id + ".password"; }
    std::string oauthKey() const { return "account." + id + ".oauth"; }

    // Equality covers every field, label included, although lists key on id alone.
    friend bool operator==(const Account&, const Account&) = default;
};

void to_json(json::Json& j, Provider p);
void from_json(const json::Json& j, Provider& p);
void to_json(json::Json& j, AuthKind k);
void from_json(const json::Json& j, AuthKind& k);
void to_json(json::Json& j, const ServerConfig& s);
void from_json(const json::Json& j, ServerConfig& s);  // throws json::DecodeError
void to_json(json::Json& j, const Account& a);
void from_json(const json::Json& j, Account& a);  // throws json::DecodeError

}  // namespace nimbra

template <>
struct std::hash<nimbra::ServerConfig> {
    std::size_t operator()(const nimbra::ServerConfig& s) const noexcept {
        return nimbra::hashing::hashAll(s.imapHost, s.imapPort, s.imapSecurity, s.smtpHost,
                                        s.smtpPort, s.smtpSecurity);
    }
};

template <>
struct std::hash<nimbra::Account> {
    std::size_t operator()(const nimbra::Account& a) const noexcept {
        return nimbra::hashing::hashAll(a.id, a.email, a.displayName, a.provider, a.server,
                                        a.username, a.auth, a.colorIndex, a.label);
    }
};
