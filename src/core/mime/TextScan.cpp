/*
 * Trims and tests UTF-8 text one code point at a time, so that multi-byte spaces count as well as
 * ASCII ones. The forward scans step by the length codePointAt reports; trimming from the back
 * first finds a possible start with codePointStartBefore and then decodes forward to confirm it.
 * Results are views into the caller's text, which must outlive them.
 */
#include "mime/TextScan.h"

#include "platform/Text.h"

namespace nimbra::textscan {
namespace {

// Decodes the code point that starts at `i`; `length` receives its byte count.
// Malformed bytes decode as U+FFFD of length 1, which is never white space.
char32_t codePointAt(std::string_view s, std::size_t i, std::size_t& length) {
    auto b = static_cast<unsigned char>(s[i]);
    std::size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || i + n > s.size()) {
        length = 1;
        return 0xFFFD;
    }
    char32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
    for (std::size_t k = 1; k < n; ++k) {
        auto cb = static_cast<unsigned char>(s[i + k]);
        if ((cb & 0xC0) != 0x80) {
            length = 1;
            return 0xFFFD;
        }
        c = (c << 6) | (cb & 0x3F);
    }
    length = n;
    return c;
}

// The start of the code point that ends at `end` (exclusive).
std::size_t codePointStartBefore(std::string_view s, std::size_t end) {
    // Needs end > 0. Three steps back suffice, as a sequence has at most four bytes: for 61 C2 A0
    // and end 3 it passes A0 and stops at C2, index 1.
    std::size_t i = end - 1;
    std::size_t steps = 0;
    while (i > 0 && steps < 3 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) {
        --i;
        ++steps;
    }
    return i;
}

bool isHorizontal(char32_t c) {
    if (c < 0x80) return c == ' ' || c == '\t';
    return text::isHorizontalSpace(c);
}

bool isWhite(char32_t c) {
    if (c < 0x80) return c == ' ' || (c >= '\t' && c <= '\r');
    return text::isWhiteSpace(c);
}

}  // namespace

std::vector<std::string_view> nonEmptyLines(std::string_view text) {
    std::vector<std::string_view> lines;
    forEachNonEmptyLine(text, [&](std::string_view line) {
        lines.push_back(line);
        return true;
    });
    return lines;
}

std::string_view trimmed(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end) {
        std::size_t length = 1;
        char32_t c = codePointAt(text, begin, length);
        if (!isHorizontal(c)) break;
        begin += length;
    }
    while (end > begin) {
        std::size_t start = codePointStartBefore(text, end);
        if (start < begin) break;
        std::size_t length = 1;
        char32_t c = codePointAt(text, start, length);
        // In "a", tab, stray 0x80, the walk back lands on the tab, whose length 1 does not reach
        // `end`; without this test the stray byte would be cut off with it.
        if (start + length != end || !isHorizontal(c)) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

bool isBlank(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        std::size_t length = 1;
        char32_t c = codePointAt(text, i, length);
        if (!isWhite(c)) return false;
        i += length;
    }
    // Empty text is blank too.
    return true;
}

}  // namespace nimbra::textscan
