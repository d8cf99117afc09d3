#pragma once
// Percent-encoding of URL query strings and HTML form bodies, and reading query strings.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nimbra::query {

using Items = std::vector<std::pair<std::string, std::string>>;

// For a URL's query part: characters legal in a query stay (":" and "/" among them); every
// other byte, and the separators "&", "=", "+" and "#", becomes %XX. A space is %20.
std::string encodeComponent(std::string_view s);
// "name=value&…" with encodeComponent on both sides, in the given order.
std::string build(const Items& items);

// For an application/x-www-form-urlencoded body: everything but ASCII letters, digits and
// "-", ".", "_", "~" becomes %XX (upper-case hex, per UTF-8 byte).
std::string encodeFormValue(std::string_view s);
// "name=encoded value&…"; names are sent as given.
std::string buildForm(const Items& items);

// %XX sequences decoded; nothing when a "%" is not followed by two hex digits.
std::optional<std::string> percentDecode(std::string_view s);

// One query item as written: a name, and a value when the item had an "=".
struct Item {
    std::string name;
    std::optional<std::string> value;
    friend bool operator==(const Item&, const Item&) = default;
};
// Items split at "&", each at its first "="; names and values percent-decoded.
// Nothing when any part is not valid percent-encoding.
std::optional<std::vector<Item>> parse(std::string_view query);

}  // namespace nimbra::query
