/*
 * Turns names from accounts, messages and servers into short texts for display, with free
 * functions that keep no state. Each works on a copy, so the stored name stays as it was.
 */
#include "theme/Names.h"

#include <unicode/uchar.h>

#include <cstdio>

#include "platform/Text.h"

namespace nimbra::app {
namespace {

bool isLetterOrNumber(char32_t c) {
    switch (u_charType(UChar32(c))) {
        case U_UPPERCASE_LETTER: case U_LOWERCASE_LETTER: case U_TITLECASE_LETTER:
        case U_MODIFIER_LETTER: case U_OTHER_LETTER:
        case U_DECIMAL_DIGIT_NUMBER: case U_LETTER_NUMBER: case U_OTHER_NUMBER:
            return true;
        default:
            return false;
    }
}

bool isShownAsEscape(char32_t c) {
    // C0 and C1 controls, DEL, and the separators that would break the line.
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

}  // namespace

std::string folderTitle(std::string_view name) {
    std::string out;
    // The bytes are repaired first, so the later steps work on valid UTF-8.
    for (char32_t c : text::toUTF32(text::withoutBidiControls(text::repairUTF8(name)))) {
        if (!isShownAsEscape(c)) {
            text::appendUTF8(out, c);
            continue;
        }
        // Holds a backslash, the u, four hex digits and the closing null, 7 bytes in all; no
        // escaped character lies above U+2029, so four digits suffice.
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(c));
        out += escape;
    }
    return out;
}

std::string accountTitle(const Account& account) {
    if (account.label) {
        const std::string& label = *account.label;
        auto first = label.find_first_not_of(" \t");
        // A label of blanks alone falls through to the address. For " Work " first is 1 and last
        // is 4, so 4 characters are kept.
        if (first != std::string::npos) {
            auto last = label.find_last_not_of(" \t");
            return label.substr(first, last - first + 1);
        }
    }
    return account.email;
}

std::string initials(const Address& address) {
    const std::u32string source = text::toUTF32(address.name.empty() ? address.email : address.name);
    std::string out;
    int words = 0;
    bool inWord = false;
    for (char32_t c : source) {
        const bool part = isLetterOrNumber(c);
        // A word starts where a letter or number follows something else: "news-team daily" gives
        // "NT" and stops there.
        if (part && !inWord) {
            std::string first;
            text::appendUTF8(first, c);
            out += text::uppercased(first);
            if (++words == 2) break;
        }
        inWord = part;
    }
    return out.empty() ? "?" : out;
}

}  // namespace nimbra::app
