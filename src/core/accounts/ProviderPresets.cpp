/*
 * Finds ready-made server settings for an address domain and recognises Google and Microsoft mail
 * exchangers by the end of their names. forDomain scans a constant table whose rows pair a list of
 * domains with one complete account, and hands back a copy of the first match. Two rows take
 * settings from google() and microsoft(), which callers can also use directly.
 */
#include "accounts/ProviderPresets.h"

#include <array>

namespace nimbra::presets {
namespace {

constexpr auto tls = TransportSecurity::tls;
constexpr auto startTLS = TransportSecurity::startTLS;

struct Row {
    // Views of string literals, which outlive the static table.
    std::vector<std::string_view> domains;
    DiscoveredAccount account;
};

const std::vector<Row>& rows() {
    // Built on the first call; google() and microsoft() create their own statics when called from
    // here, so start-up order does not matter. The Outlook row takes only the IMAP host from
    // microsoft() and names its own SMTP host.
    static const std::vector<Row> table = {
        {{"gmail.com", "googlemail.com"},
         {Provider::gmail, google(), AuthKind::password,
          "Gmail needs an app password: Google Account → Security → 2-Step Verification → App passwords."}},
        {{"icloud.com", "me.com", "mac.com"},
         {Provider::icloud, {"imap.mail.me.com", 993, tls, "smtp.mail.me.com", 587, startTLS}, AuthKind::password,
          "iCloud needs an app-specific password from account.apple.com → Sign-In and Security."}},
        {{"outlook.com", "hotmail.com", "live.com", "msn.com", "outlook.co.uk", "hotmail.co.uk", "live.co.uk"},
         {Provider::outlook, {microsoft().imapHost, 993, tls, "smtp-mail.outlook.com", 587, startTLS},
          AuthKind::oauthMicrosoft, std::nullopt}},
        {{"yahoo.com", "ymail.com", "rocketmail.com", "yahoo.co.uk"},
         {Provider::yahoo, {"imap.mail.yahoo.com", 993, tls, "smtp.mail.yahoo.com", 465, tls}, AuthKind::password,
          "Yahoo needs an app password from Account Security → Generate app password."}},
        {{"aol.com"},
         {Provider::aol, {"imap.aol.com", 993, tls, "smtp.aol.com", 465, tls}, AuthKind::password,
          "AOL needs an app password from Account Security."}},
        {{"fastmail.com", "fastmail.fm"},
         {Provider::fastmail, {"imap.fastmail.com", 993, tls, "smtp.fastmail.com", 465, tls}, AuthKind::password,
          "Fastmail needs an app password from Settings → Privacy & Security."}},
        {{"zoho.com", "zohomail.com"},
         {Provider::zoho, {"imap.zoho.com", 993, tls, "smtp.zoho.com", 465, tls}, AuthKind::password, std::nullopt}},
    };
    return table;
}

// The size test must come first: for a shorter name the unsigned subtraction would wrap and substr
// would throw. With "aspmx.l.google.com", 18 characters against 10, the comparison starts at index
// 8.
bool endsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

}  // namespace

const ServerConfig& google() {
    static const ServerConfig config{"imap.gmail.com", 993, tls, "smtp.gmail.com", 465, tls};
    return config;
}

const ServerConfig& microsoft() {
    static const ServerConfig config{"outlook.office365.com", 993, tls, "smtp.office365.com", 587, startTLS};
    return config;
}

std::optional<DiscoveredAccount> forDomain(std::string_view domain) {
    // An unlisted domain, the empty one included, matches no row and gives none.
    for (const auto& row : rows())
        for (auto d : row.domains)
            if (d == domain) return row.account;
    return std::nullopt;
}

bool isGoogleExchanger(std::string_view host) { return endsWith(host, "google.com") || endsWith(host, "googlemail.com"); }

bool isMicrosoftExchanger(std::string_view host) {
    return endsWith(host, "outlook.com") || endsWith(host, "office365.com");
}

}  // namespace nimbra::presets
