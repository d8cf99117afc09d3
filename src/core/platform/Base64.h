#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace nimbra::base64 {

// Standard alphabet with padding. lineLength 0 means one line; otherwise lines of that
// many characters separated by CR LF.
std::string encode(std::string_view bytes, std::size_t lineLength = 0);
// The same encoding appended to `out`, and the number of characters it takes.
void appendEncoded(std::string& out, std::string_view bytes, std::size_t lineLength = 0);
std::size_t encodedSize(std::size_t size, std::size_t lineLength = 0);
std::string encodeURL(std::string_view bytes);  // URL alphabet, no padding (PKCE, JWT)
// Skips every character outside the alphabet (line breaks, blanks, junk); stops at padding.
// Gives nothing when what is left cannot be decoded (a single dangling character).
std::optional<std::string> decode(std::string_view text);
// Strict: any character outside the alphabet or bad padding gives nothing.
std::optional<std::string> decodeStrict(std::string_view text);
std::optional<std::string> decodeURL(std::string_view text);  // URL alphabet, padding optional

}  // namespace nimbra::base64
