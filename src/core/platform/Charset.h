#pragma once
// Decoding bytes in a charset named by its IANA name (or an alias ICU knows).
#include <optional>
#include <string>
#include <string_view>

namespace nimbra::charset {

// The bytes converted to UTF-8, or nothing when the name is unknown or the bytes are
// not valid in that charset (no substitution is made).
std::optional<std::string> convertToUTF8(std::string_view bytes, std::string_view charsetName);
// The bytes converted with each sequence that is not valid in the charset replaced (by
// U+FFFD, or the charset's own substitute); nothing only when the name is unknown.
std::optional<std::string> convertToUTF8Replacing(std::string_view bytes, std::string_view charsetName);
// UTF-8 text converted to the named charset, or nothing when a character has no mapping.
std::optional<std::string> convertFromUTF8(std::string_view text, std::string_view charsetName);
bool isKnown(std::string_view charsetName);
// Windows-1252 decoding; the five bytes it leaves undefined map to C1 controls, so this never fails.
std::string windows1252ToUTF8(std::string_view bytes);
std::string latin1ToUTF8(std::string_view bytes);

}  // namespace nimbra::charset
