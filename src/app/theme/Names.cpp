#include "theme/Names.h"

#include <unicode/uchar.h>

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

}  // namespace

std::string accountTitle(const Account& account) {
    if (account.label) {
        const std::string& label = *account.label;
        auto first = label.find_first_not_of(" \t");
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
