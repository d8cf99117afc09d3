#pragma once
// The built-in settings of the large mail providers, keyed by address domain.
#include <optional>
#include <string_view>

#include "accounts/DiscoveredAccount.h"

namespace nimbra::presets {

// Google's servers (IMAP 993 and SMTP 465, both implicit TLS).
const ServerConfig& google();
// Microsoft 365's servers (IMAP 993 TLS, SMTP 587 STARTTLS).
const ServerConfig& microsoft();

// The preset row whose address domains hold `domain` exactly (lower-case, no subdomains).
std::optional<DiscoveredAccount> forDomain(std::string_view domain);

// Whether a mail exchanger's name marks a Google-hosted or a Microsoft 365 domain
// (a plain suffix test on the lower-case name).
bool isGoogleExchanger(std::string_view host);
bool isMicrosoftExchanger(std::string_view host);

}  // namespace nimbra::presets
