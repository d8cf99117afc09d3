#include "mime/EncodedWords.h"
#include "mime/TextScan.h"
#include "platform/Charset.h"
#include "platform/Text.h"

namespace nimbra {
namespace {

// UTF-8 first; text that is not UTF-8 was most likely written in Windows-1252.
std::string decodeWithFallbacks(std::string_view bytes) {
    if (text::isValidUTF8(bytes)) return std::string(bytes);
    return charset::windows1252ToUTF8(bytes);
}

}  // namespace

std::string decodeText(std::string_view bytes, std::optional<std::string_view> charsetName) {
    std::string name = text::asciiLower(textscan::trimmed(charsetName.value_or("utf-8")));
    if (name.empty() || name == "utf-8" || name == "utf8" || name == "us-ascii") return decodeWithFallbacks(bytes);
    if (auto converted = charset::convertToUTF8(bytes, name)) return std::move(*converted);
    return decodeWithFallbacks(bytes);
}

}  // namespace nimbra
