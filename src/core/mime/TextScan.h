#pragma once
// Small scanning helpers shared by the message-format code: line splitting at every
// Unicode line break and trimming of horizontal white space, both without copying.
#include <string_view>
#include <vector>

namespace nimbra::textscan {

// The non-empty lines of UTF-8 text. Breaks are LF, VT, FF, CR, CR LF (one break),
// U+0085, U+2028 and U+2029.
std::vector<std::string_view> nonEmptyLines(std::string_view text);

// Horizontal white space (tab and Unicode space separators) removed at both ends.
std::string_view trimmed(std::string_view text);

// True when the text holds nothing but Unicode white space and line breaks.
bool isBlank(std::string_view text);

}  // namespace nimbra::textscan
