#pragma once
// UTF-8 text helpers over ICU. Text is UTF-8 std::string everywhere in the core;
// "characters" are extended grapheme clusters, and regex positions count UTF-16 units.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nimbra::text {

// Number of user-perceived characters (extended grapheme clusters; CR LF is one).
std::size_t graphemeCount(std::string_view s);
// Number of UTF-16 code units the text takes.
std::size_t utf16Count(std::string_view s);
// The first `n` grapheme clusters of the text.
std::string prefixGraphemes(std::string_view s, std::size_t n);
// The first `n` UTF-16 units of the text (never splits a surrogate pair).
std::string prefixUTF16(std::string_view s, std::size_t n);
// The longest run of whole grapheme clusters from the start that fits in `maxBytes` bytes.
std::string prefixBytes(std::string_view s, std::size_t maxBytes);

// Horizontal white space (U+0009 and the Unicode space separators Zs) removed at both ends;
// line breaks are kept.
std::string trimmed(std::string_view s);
// Every Unicode White_Space character (line breaks included) removed at both ends.
std::string trimmedWhitespaceAndNewlines(std::string_view s);
bool isHorizontalSpace(char32_t c);
bool isWhiteSpace(char32_t c);  // Unicode White_Space property

// Unicode-aware case mapping (root locale).
std::string lowercased(std::string_view s);
std::string uppercased(std::string_view s);
// ASCII-only case mapping (protocol keywords, header names).
std::string asciiLower(std::string_view s);
std::string asciiUpper(std::string_view s);
bool equalsIgnoreCaseASCII(std::string_view a, std::string_view b);
bool startsWithIgnoreCaseASCII(std::string_view s, std::string_view prefix);

bool isValidUTF8(std::string_view s);
// Invalid UTF-8 sequences replaced by U+FFFD.
std::string repairUTF8(std::string_view s);

std::u16string toUTF16(std::string_view s);
std::string fromUTF16(std::u16string_view s);
std::u32string toUTF32(std::string_view s);
std::string fromUTF32(std::u32string_view s);
void appendUTF8(std::string& out, char32_t c);

// C0 controls (and DEL) replaced by spaces: for text that must stay on one line.
std::string replacingControls(std::string_view s);
// The text without the controls that change the direction of what follows (U+200E, U+200F,
// U+202A to U+202E, U+2066 to U+2069, U+061C): in a file name they can make "exe.pdf" of "fdp.exe".
std::string withoutBidiControls(std::string_view s);

std::vector<std::string> split(std::string_view s, std::string_view separator);
std::string join(const std::vector<std::string>& parts, std::string_view separator);
std::string replaceAll(std::string_view s, std::string_view from, std::string_view to);
bool contains(std::string_view s, std::string_view needle);
bool containsIgnoreCase(std::string_view haystack, std::string_view needle);  // Unicode case folding

// A size as a file browser writes it: decimal multiples of 1000, whole kilobytes, one
// decimal above that while the number is small ("1 byte", "12 KB", "1.5 MB", "64.5 MB").
std::string byteCount(std::int64_t bytes);

}  // namespace nimbra::text
