/*
 * Converts accounts, their server settings and their enums to and from JSON, and words the message
 * for a port out of range. Enums are stored as their raw strings, so those strings are the stored
 * format: changing one makes existing documents unreadable. The readers fill a local value and
 * move it to the target at the end, so a document that throws halfway leaves the target as it was.
 */
#include "model/Account.h"

#include "model/JsonFields.h"

namespace nimbra {

namespace {

struct ProviderInfo {
    Provider provider;
    const char* raw;
    const char* title;
};

// Rows must stay in the order of the Provider enum, because info() uses the enum's value as the
// index: yahoo is 3 and must be providers[3].
constexpr ProviderInfo providers[] = {
    {Provider::gmail, "gmail", "Gmail"},       {Provider::icloud, "icloud", "iCloud"},
    {Provider::outlook, "outlook", "Outlook"}, {Provider::yahoo, "yahoo", "Yahoo"},
    {Provider::aol, "aol", "AOL"},             {Provider::fastmail, "fastmail", "Fastmail"},
    {Provider::zoho, "zoho", "Zoho"},          {Provider::other, "other", "Other"},
};

const ProviderInfo& info(Provider p) { return providers[static_cast<int>(p)]; }

// A null counts as missing. The same holds in enumField, which also passes the key on to the
// conversion.
TransportSecurity securityField(const json::Json& j, std::string_view key) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) throw json::DecodeError("missing key \"" + std::string(key) + "\"");
    TransportSecurity s;
    from_json(*it, s);
    return s;
}

template <typename E>
E enumField(const json::Json& j, std::string_view key) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) throw json::DecodeError("missing key \"" + std::string(key) + "\"");
    return json::enumValue<E>(*it, key);
}

}  // namespace

std::string rawValue(Provider p) { return info(p).raw; }
std::string title(Provider p) { return info(p).title; }

// Compares exactly, letter case included: "gmail" is found, the title "Gmail" is not.
template <>
std::optional<Provider> fromRawValue<Provider>(std::string_view raw) {
    for (const auto& p : providers)
        if (raw == p.raw) return p.provider;
    return std::nullopt;
}

std::string rawValue(AuthKind k) {
    switch (k) {
        case AuthKind::password: return "password";
        case AuthKind::oauthGoogle: return "oauthGoogle";
        case AuthKind::oauthMicrosoft: return "oauthMicrosoft";
    }
    // Reached only by a value outside the enum.
    return "password";
}

template <>
std::optional<AuthKind> fromRawValue<AuthKind>(std::string_view raw) {
    // The kinds are listed by hand: a new one must be added here as well as in rawValue, or it
    // could be written but not read back.
    for (auto k : {AuthKind::password, AuthKind::oauthGoogle, AuthKind::oauthMicrosoft})
        if (raw == rawValue(k)) return k;
    return std::nullopt;
}

void to_json(json::Json& j, Provider p) { j = rawValue(p); }
void from_json(const json::Json& j, Provider& p) { p = json::enumValue<Provider>(j, "provider"); }
void to_json(json::Json& j, AuthKind k) { j = rawValue(k); }
void from_json(const json::Json& j, AuthKind& k) { k = json::enumValue<AuthKind>(j, "auth"); }

// Port 70000 for IMAP gives "The IMAP port must be a number from 1 to 65535, not 70000." Port 0,
// the default of a config not yet filled in, is left unnamed and the sentence ends after the
// range.
std::optional<std::string> ServerConfig::portProblem() const {
    for (const auto& [name, port] : {std::pair{"IMAP", imapPort}, std::pair{"SMTP", smtpPort}}) {
        if (port >= 1 && port <= 65535) continue;
        std::string sentence = std::string("The ") + name + " port must be a number from 1 to 65535";
        return sentence + (port == 0 ? "." : ", not " + std::to_string(port) + ".");
    }
    return std::nullopt;
}

// The keys must match those from_json reads, all of which are required there.
void to_json(json::Json& j, const ServerConfig& s) {
    j = json::Json::object();
    j["imapHost"] = s.imapHost;
    j["imapPort"] = s.imapPort;
    j["imapSecurity"] = rawValue(s.imapSecurity);
    j["smtpHost"] = s.smtpHost;
    j["smtpPort"] = s.smtpPort;
    j["smtpSecurity"] = rawValue(s.smtpSecurity);
}

// Does not check the port range itself; portProblem does that for whoever uses the config.
void from_json(const json::Json& j, ServerConfig& s) {
    if (!j.is_object()) throw json::DecodeError("server settings must be an object");
    ServerConfig r;
    r.imapHost = json::required<std::string>(j, "imapHost");
    r.imapPort = json::requiredInteger(j, "imapPort");
    r.imapSecurity = securityField(j, "imapSecurity");
    r.smtpHost = json::required<std::string>(j, "smtpHost");
    r.smtpPort = json::requiredInteger(j, "smtpPort");
    r.smtpSecurity = securityField(j, "smtpSecurity");
    s = std::move(r);
}

void to_json(json::Json& j, const Account& a) {
    j = json::Json::object();
    j["id"] = a.id;
    j["email"] = a.email;
    j["displayName"] = a.displayName;
    j["provider"] = rawValue(a.provider);
    j["server"] = a.server;
    j["username"] = a.username;
    j["auth"] = rawValue(a.auth);
    j["colorIndex"] = a.colorIndex;
    json::putOptional(j, "label", a.label);
}

void from_json(const json::Json& j, Account& a) {
    if (!j.is_object()) throw json::DecodeError("an account must be an object");
    Account r;
    r.id = json::required<std::string>(j, "id");
    r.email = json::required<std::string>(j, "email");
    r.displayName = json::required<std::string>(j, "displayName");
    r.provider = enumField<Provider>(j, "provider");
    auto server = j.find("server");
    if (server == j.end() || server->is_null()) throw json::DecodeError("missing key \"server\"");
    // An error inside the server object passes through unchanged and ends the whole account's
    // decoding.
    from_json(*server, r.server);
    r.username = json::required<std::string>(j, "username");
    r.auth = enumField<AuthKind>(j, "auth");
    r.colorIndex = json::requiredInteger(j, "colorIndex");
    // The one field that may be absent; every other one is required.
    r.label = json::optional<std::string>(j, "label");
    a = std::move(r);
}

}  // namespace nimbra
