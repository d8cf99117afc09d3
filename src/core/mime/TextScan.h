#pragma once
// Small scanning helpers shared by the message-format code: line splitting at every
// Unicode line break and trimming of horizontal white space, both without copying.
#include <string_view>
#include <vector>

namespace nimbra::textscan {

// The length of the line break at `i`, or 0 when none starts there. Breaks are LF, VT,
// FF, CR, CR LF (one break), U+0085, U+2028 and U+2029.
inline std::size_t lineBreakAt(std::string_view text, std::size_t i) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    switch (byte(i)) {
        case '\n':
        case '\v':
        case '\f': return 1;
        case '\r': return i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
        case 0xC2: return i + 1 < text.size() && byte(i + 1) == 0x85 ? 2 : 0;
        case 0xE2:
            return i + 2 < text.size() && byte(i + 1) == 0x80 && (byte(i + 2) == 0xA8 || byte(i + 2) == 0xA9) ? 3 : 0;
        default: return 0;
    }
}

// Calls `visit` with each non-empty line in order until it returns false.
template <typename Visitor>
void forEachNonEmptyLine(std::string_view text, Visitor&& visit) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t length = lineBreakAt(text, i);
        if (length == 0) {
            ++i;
            continue;
        }
        if (i > start && !visit(text.substr(start, i - start))) return;
        i += length;
        start = i;
    }
    if (text.size() > start) visit(text.substr(start));
}

// The non-empty lines of UTF-8 text, split as above.
std::vector<std::string_view> nonEmptyLines(std::string_view text);

// Horizontal white space (tab and Unicode space separators) removed at both ends.
std::string_view trimmed(std::string_view text);

// True when the text holds nothing but Unicode white space and line breaks.
bool isBlank(std::string_view text);

}  // namespace nimbra::textscan
