#pragma once
// Cutting an address list into the pieces that each hold at most one mailbox.
#include <cstddef>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace nimbra {

// The text cut at "," and ";" outside quotes, comments and angle brackets, keeping at
// most `limit` pieces. A backslash escapes the character after it, so an escaped
// backslash does not protect a quote; a quote inside a comment starts no quoted string.
std::vector<std::string_view> splitAddressPieces(std::string_view text,
                                                 std::size_t limit = std::numeric_limits<std::size_t>::max());

// The content of a quoted string: \" and \\ unescaped.
std::string unquotedString(std::string_view quoted);

// A display name decoded: encoded words decoded, and kept on one line whatever they carried.
std::string decodedDisplayName(std::string_view name);

}  // namespace nimbra
