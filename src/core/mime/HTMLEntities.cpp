/*
 * Turns the character references in text into the UTF-8 they stand for, in one pass from left to
 * right. The loop copies the text between ampersands and hands each candidate name to a lookup
 * that tries hexadecimal, decimal, then the named table. An ampersand that begins no known
 * reference stays as written, so no input fails.
 */
#include <charconv>
#include <cstdint>
#include <optional>
#include <unordered_map>

#include "mime/BodyText.h"
#include "platform/Text.h"

namespace nimbra {
namespace {

// The named references mail bodies actually use. "nbsp" becomes an ordinary space so
// that previews and quotes never carry no-break spaces.
const std::unordered_map<std::string_view, std::string_view>& namedEntities() {
    static const std::unordered_map<std::string_view, std::string_view> table = {
        {"nbsp", " "},       {"amp", "&"},         {"lt", "<"},          {"gt", ">"},
        {"quot", "\""},      {"apos", "'"},        {"zwnj", ""},         {"zwj", ""},
        {"shy", ""},         {"ndash", "\u2013"},  {"mdash", "\u2014"},  {"hellip", "\u2026"},
        {"rsquo", "\u2019"}, {"lsquo", "\u2018"},  {"rdquo", "\u201D"},  {"ldquo", "\u201C"},
        {"copy", "\u00A9"},  {"reg", "\u00AE"},    {"trade", "\u2122"},  {"bull", "\u2022"},
        {"middot", "\u00B7"}, {"euro", "\u20AC"},  {"pound", "\u00A3"},  {"laquo", "\u00AB"},
        {"raquo", "\u00BB"},
    };
    return table;
}

std::optional<char32_t> scalarOf(std::string_view digits, int base) {
    if (digits.empty()) return std::nullopt;
    std::uint32_t value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    // The whole run must be digits of the base: "12a" stops early and is refused, and a value too
    // large for 32 bits reports an error.
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    // Surrogates and values past U+10FFFF have no UTF-8 form.
    if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
    return static_cast<char32_t>(value);
}

// The replacement of one reference name, or nothing when it is not one we know.
std::optional<std::string> replacementOf(std::string_view name) {
    // Tested before the plain "#", which would also match "#x41" and then fail on the "x" as
    // decimal.
    if (name.starts_with("#x") || name.starts_with("#X")) {
        auto c = scalarOf(name.substr(2), 16);
        if (!c) return std::nullopt;
        std::string out;
        text::appendUTF8(out, *c);
        return out;
    }
    if (name.starts_with('#')) {
        auto c = scalarOf(name.substr(1), 10);
        if (!c) return std::nullopt;
        std::string out;
        text::appendUTF8(out, *c);
        return out;
    }
    auto it = namedEntities().find(name);
    if (it == namedEntities().end()) return std::nullopt;
    return std::string(it->second);
}

}  // namespace

std::string decodeHTMLEntities(std::string_view text) {
    auto amp = text.find('&');
    if (amp == std::string_view::npos) return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (amp != std::string_view::npos) {
        out.append(text.substr(i, amp - i));
        // Twelve characters including "&" and ";" leave at most ten for the name, and keep a stray
        // ampersand from searching the rest of the text.
        auto window = text.substr(amp, 12);
        auto semicolon = window.find(';');
        std::optional<std::string> replacement;
        if (semicolon != std::string_view::npos) replacement = replacementOf(window.substr(1, semicolon - 1));
        // An empty replacement still counts: "&shy;" vanishes.
        if (replacement) {
            out += *replacement;
            // Resuming after the semicolon keeps output from being decoded again: "&amp;lt;" gives
            // "&lt;".
            i = amp + semicolon + 1;
        } else {
            out += '&';
            // Only the ampersand is passed, so "&&lt;" still gives "&<".
            i = amp + 1;
        }
        amp = text.find('&', i);
    }
    out.append(text.substr(i));
    return out;
}

}  // namespace nimbra
