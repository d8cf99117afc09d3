#pragma once
// Decoders for what message headers and bodies carry: encoded words, named charsets,
// quoted-printable and parameterised header values. None of them fails: malformed input
// is passed through or decoded as far as it goes.
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace nimbra {

// Every well-formed RFC 2047 encoded word replaced by its text. Adjacent words in one
// charset are decoded as one byte run; white space between encoded words is dropped.
std::string decodeEncodedWords(std::string_view value);

// Bytes in the named charset as UTF-8 text. No name, an unknown name or bytes invalid
// in that charset fall back to UTF-8, then Windows-1252, then UTF-8 with U+FFFD.
std::string decodeText(std::string_view bytes, std::optional<std::string_view> charset = std::nullopt);

// The quoted-printable transfer encoding undone. Bad escapes are copied as written.
std::string decodeQuotedPrintable(std::string_view bytes);

// A structured value such as Content-Type: the main value and its parameters.
struct ParameterizedHeader {
    std::string value;                          // trimmed, lower-cased
    std::map<std::string, std::string> params;  // lower-case name -> decoded value

    friend bool operator==(const ParameterizedHeader&, const ParameterizedHeader&) = default;
};

// Splits at ";" outside quotes; joins RFC 2231 sections and decodes their charset.
ParameterizedHeader parseParameterizedHeader(std::string_view value);

}  // namespace nimbra
