#include "mime/CharsetLabels.h"
#include "mime/EncodedWords.h"
#include "mime/TextScan.h"
#include "platform/Charset.h"
#include "platform/Text.h"

namespace nimbra {
namespace {

// UTF-8 first, without a leading byte order mark (no text, and dropped by browsers and by
// Python's "utf-8-sig"); text that is not UTF-8 was most likely written in Windows-1252.
std::string decodeWithFallbacks(std::string_view bytes) {
    if (text::isValidUTF8(bytes)) {
        if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
        return std::string(bytes);
    }
    return charset::windows1252ToUTF8(bytes);
}

// UTF-16 and UTF-32 in the order their byte order mark gives, else little-endian, as
// both browsers and Python read them; the mark itself is no text.
std::optional<std::string> decodeByteOrderMarked(std::string_view bytes, std::string_view unicodeForm) {
    const bool wide = unicodeForm == "UTF-32";
    const std::string_view bigMark = wide ? std::string_view("\0\0\xFE\xFF", 4) : std::string_view("\xFE\xFF", 2);
    const std::string_view littleMark = wide ? std::string_view("\xFF\xFE\0\0", 4) : std::string_view("\xFF\xFE", 2);
    const std::string big = std::string(unicodeForm) + "BE";
    const std::string little = std::string(unicodeForm) + "LE";
    if (bytes.starts_with(bigMark)) return charset::convertToUTF8(bytes.substr(bigMark.size()), big);
    if (bytes.starts_with(littleMark)) return charset::convertToUTF8(bytes.substr(littleMark.size()), little);
    return charset::convertToUTF8(bytes, little);
}

}  // namespace

std::string decodeText(std::string_view bytes, std::optional<std::string_view> charsetName) {
    std::string_view label = textscan::trimmed(charsetName.value_or("utf-8"));
    if (label.empty()) return decodeWithFallbacks(bytes);
    // A label neither table knows may still be one of ICU's own aliases.
    const std::string_view decoder = resolveCharsetLabel(label).value_or(label);
    if (decoder == "UTF-8") return decodeWithFallbacks(bytes);
    if (decoder == "windows-1252") return charset::windows1252ToUTF8(bytes);
    auto converted = decoder == "UTF-16" || decoder == "UTF-32" ? decodeByteOrderMarked(bytes, decoder)
                                                                : charset::convertToUTF8(bytes, decoder);
    if (converted) return std::move(*converted);
    return decodeWithFallbacks(bytes);
}

}  // namespace nimbra
