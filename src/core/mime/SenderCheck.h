#pragma once
// Local checks on who a message is really from: a failed DMARC verdict, look-alike
// domains of the user's organisation or of well-known brands, names that show another
// address, brands sent from free mail, replies diverted to free mail, disguised links.
#include <compare>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "mime/MIMEParser.h"

namespace nimbra {

struct SenderWarning {
    enum class Level { caution = 0, danger = 1 };

    Level level = Level::caution;
    std::string title;   // one-line heading of the banner
    std::string detail;  // what it means and what to do

    friend bool operator==(const SenderWarning&, const SenderWarning&) = default;
};

namespace SenderCheck {

// The one warning to show for a message, or none. `ownAddresses` are the addresses of
// the user's accounts: their domains are the user's organisation (free mail aside).
std::optional<SenderWarning> warning(const ParsedMessage& message, const std::vector<std::string>& ownAddresses);

// The text after the last at sign, lower-cased.
std::string domain(std::string_view address);
// The domain a company registers (example.co.uk, example.com), lower-cased.
std::string registrable(std::string_view host);
// Domains of the common free-mail providers.
const std::set<std::string>& freeMail();
// Whether the new part of a message being written (above any quoted original) speaks
// of an attachment.
bool mentionsAttachment(std::string_view text);

// Two labels one typing error apart (one letter changed, added, dropped or two swapped).
bool isNearMiss(std::string_view a, std::string_view b);
// The label with digit and letter pairs that imitate letters replaced ("paypa1" -> "paypal").
std::string unmasked(std::string_view label);

}  // namespace SenderCheck
}  // namespace nimbra
