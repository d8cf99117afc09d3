#pragma once
// Host names taken from outside text (the domain of a typed address, a mail exchanger).
#include <optional>
#include <string>
#include <string_view>

namespace nimbra::hostname {

// The ASCII (IDNA) form of a domain, lower-cased, when it is a valid host name: labels of
// letters, digits and hyphens, 1 to 63 characters, not starting or ending with a hyphen,
// 253 characters at most. International names are converted with UTS #46. One final dot
// is dropped. Nothing for anything else (blanks, slashes, "@", empty labels…).
std::optional<std::string> normalized(std::string_view domain);

// The last two labels of a host name ("mx.zoho.com" → "zoho.com"), all when fewer.
std::string registrableGuess(std::string_view host);

}  // namespace nimbra::hostname
