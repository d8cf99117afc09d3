#include <algorithm>

#include "mime/CharsetLabels.h"
#include "mime/EncodedWords.h"
#include "mime/TextScan.h"
#include "platform/Charset.h"
#include "platform/Text.h"

namespace nimbra {
namespace {

// The length of the well-formed UTF-8 sequence of two to four bytes at `at`, or 0.
std::size_t multiByteSequenceAt(std::string_view bytes, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(at);
    const std::size_t length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                               : lead >= 0xF0 && lead <= 0xF4                                 ? 4
                                                                                              : 0;
    if (length == 0 || at + length > bytes.size()) return 0;
    // The second byte's range excludes overlong forms, surrogates and code points past U+10FFFF.
    const unsigned char second = byte(at + 1);
    const unsigned char low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
    const unsigned char high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
    if (second < low || second > high) return 0;
    for (std::size_t i = 2; i < length; ++i)
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
    return length;
}

// Whether text that is not valid UTF-8 is still mostly UTF-8: more well-formed multi-byte
// sequences than stray bytes. A UTF-8 mail with one broken byte is UTF-8 with one
// replacement character, as browsers and Python read it; Latin-1 text hardly ever holds
// a byte pair that happens to be well-formed UTF-8.
bool isMostlyUTF8(std::string_view bytes) {
    std::size_t wellFormed = 0;
    std::size_t stray = 0;
    for (std::size_t i = 0; i < bytes.size();) {
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            ++i;
        } else if (const std::size_t length = multiByteSequenceAt(bytes, i)) {
            ++wellFormed;
            i += length;
        } else {
            ++stray;
            ++i;
        }
    }
    return wellFormed > stray;
}

// UTF-8 first, without a leading byte order mark (no text, and dropped by browsers and by
// Python's "utf-8-sig"); text that is not UTF-8 was most likely written in Windows-1252,
// unless it is mostly UTF-8 with a few broken bytes.
std::string decodeWithFallbacks(std::string_view bytes) {
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    if (text::isValidUTF8(bytes)) return std::string(bytes);
    if (isMostlyUTF8(bytes)) return text::repairUTF8(bytes);
    return charset::windows1252ToUTF8(bytes);
}

// UTF-16 and UTF-32 in the order their byte order mark gives, else little-endian, as
// both browsers and Python read them; the mark itself is no text.
std::optional<std::string> decodeByteOrderMarked(std::string_view bytes, std::string_view unicodeForm,
                                                 bool replacing = false) {
    const bool wide = unicodeForm == "UTF-32";
    const std::string_view bigMark = wide ? std::string_view("\0\0\xFE\xFF", 4) : std::string_view("\xFE\xFF", 2);
    const std::string_view littleMark = wide ? std::string_view("\xFF\xFE\0\0", 4) : std::string_view("\xFF\xFE", 2);
    const std::string big = std::string(unicodeForm) + "BE";
    const std::string little = std::string(unicodeForm) + "LE";
    const auto convert = replacing ? charset::convertToUTF8Replacing : charset::convertToUTF8;
    if (bytes.starts_with(bigMark)) return convert(bytes.substr(bigMark.size()), big);
    if (bytes.starts_with(littleMark)) return convert(bytes.substr(littleMark.size()), little);
    return convert(bytes, little);
}

}  // namespace

std::string decodeText(std::string_view bytes, std::optional<std::string_view> charsetName) {
    std::string_view label = textscan::trimmed(charsetName.value_or("utf-8"));
    if (label.empty()) return decodeWithFallbacks(bytes);
    // A label neither table knows may still be one of ICU's own aliases.
    const std::string_view decoder = resolveCharsetLabel(label).value_or(label);
    if (decoder == "UTF-8") return decodeWithFallbacks(bytes);
    if (decoder == "windows-1252") return charset::windows1252ToUTF8(bytes);
    const bool unicodeForm = decoder == "UTF-16" || decoder == "UTF-32";
    auto converted = unicodeForm ? decodeByteOrderMarked(bytes, decoder) : charset::convertToUTF8(bytes, decoder);
    if (converted) return std::move(*converted);
    // Not valid in the charset named: 8-bit UTF-8 under a wrong label is UTF-8. Otherwise
    // the text is read in its charset with what it cannot read replaced, as browsers and
    // Python read it: one broken byte must not turn a whole mail into another charset, and
    // a 7-bit charset (UTF-7, ISO-2022-JP) is no UTF-8 because its bytes are ASCII.
    const bool eightBit = std::any_of(bytes.begin(), bytes.end(), [](char c) { return (c & 0x80) != 0; });
    if (eightBit && text::isValidUTF8(bytes)) return decodeWithFallbacks(bytes);
    auto replaced = unicodeForm ? decodeByteOrderMarked(bytes, decoder, true)
                                : charset::convertToUTF8Replacing(bytes, decoder);
    if (replaced) return std::move(*replaced);
    return decodeWithFallbacks(bytes);
}

}  // namespace nimbra
