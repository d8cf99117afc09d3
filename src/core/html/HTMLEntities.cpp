// Character references decoded as a browser decodes them in text: every named reference of
// the standard table, the older names also without their ";", and numeric references.
#include <algorithm>
#include <cstdint>
#include <optional>

#include "html/HTMLText.h"
#include "platform/Text.h"

namespace nimbra {
namespace {

struct NamedReference {
    std::string_view name;  // with its ";" when the reference needs one
    std::string_view text;
};

constexpr NamedReference namedReferences[] = {
#include "html/NamedCharacterReferences.inc"
};

static_assert(std::ranges::is_sorted(namedReferences, {}, &NamedReference::name));

// The longest name, its ";" included.
constexpr std::size_t longestName =
    std::ranges::max(namedReferences, {}, [](const NamedReference& r) { return r.name.size(); }).name.size();

// The longest of the older names read without ";": shorter pieces of a name are tried only up to it.
constexpr std::size_t longestBareName = std::ranges::max(namedReferences, {}, [](const NamedReference& r) {
                                            return r.name.ends_with(';') ? 0 : r.name.size();
                                        }).name.size();

// Previews and quotes carry no no-break spaces and no invisible joiners or soft hyphens.
std::optional<std::string_view> plainReplacement(std::string_view name) {
    if (name == "nbsp" || name == "nbsp;") return " ";
    if (name == "zwnj;" || name == "zwj;" || name == "shy" || name == "shy;") return "";
    return std::nullopt;
}

std::optional<std::string_view> namedReplacement(std::string_view name) {
    if (auto plain = plainReplacement(name)) return plain;
    auto it = std::ranges::lower_bound(namedReferences, name, {}, &NamedReference::name);
    if (it == std::end(namedReferences) || it->name != name) return std::nullopt;
    return it->text;
}

bool isASCIIAlphanumeric(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

int digitValue(char c, int base) {
    if (c >= '0' && c <= '9') return c - '0';
    if (base == 16 && c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (base == 16 && c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The characters that bytes 0x80-0x9F stand for in windows-1252, which is what mail and web
// pages mean by "&#150;"; 0 where that byte is unassigned and the number stays as it is.
constexpr char16_t windows1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char32_t numericCharacter(std::uint32_t value) {
    if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return U'\uFFFD';
    if (value >= 0x80 && value <= 0x9F && windows1252High[value - 0x80]) return windows1252High[value - 0x80];
    return value;
}

// The numeric reference whose "&#" is at `at`: its character and the length it covers, or
// nothing when no digit follows. Digits run on as long as they come (the value stops
// growing past the last character), and the ";" is optional.
std::optional<std::pair<char32_t, std::size_t>> numericReference(std::string_view text, std::size_t at) {
    std::size_t i = at + 2;
    int base = 10;
    if (i < text.size() && (text[i] == 'x' || text[i] == 'X')) {
        base = 16;
        ++i;
    }
    const std::size_t digits = i;
    std::uint32_t value = 0;
    for (int d; i < text.size() && (d = digitValue(text[i], base)) >= 0; ++i)
        value = std::min<std::uint32_t>(value * base + d, 0x110000);
    if (i == digits) return std::nullopt;
    if (i < text.size() && text[i] == ';') ++i;
    return std::pair{numericCharacter(value), i - at};
}

// The named reference whose "&" is at `at`: its text and the length it covers. The whole
// name with its ";" is looked up first, then the longest older name at its start, as a
// browser reads "&notit;" as "¬it;".
std::optional<std::pair<std::string_view, std::size_t>> namedReference(std::string_view text, std::size_t at) {
    const std::size_t start = at + 1;
    std::size_t end = start;
    while (end < text.size() && end - start < longestName && isASCIIAlphanumeric(text[end])) ++end;
    if (end == start) return std::nullopt;
    if (end < text.size() && text[end] == ';')
        if (auto replacement = namedReplacement(text.substr(start, end + 1 - start)))
            return std::pair{*replacement, end + 1 - at};
    for (std::size_t length = std::min(end - start, longestBareName); length > 0; --length)
        if (auto replacement = namedReplacement(text.substr(start, length))) return std::pair{*replacement, length + 1};
    return std::nullopt;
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
        i = amp + 1;
        if (amp + 1 < text.size() && text[amp + 1] == '#') {
            if (auto numeric = numericReference(text, amp)) {
                text::appendUTF8(out, numeric->first);
                i = amp + numeric->second;
            } else {
                out += '&';
            }
        } else if (auto named = namedReference(text, amp)) {
            out += named->first;
            i = amp + named->second;
        } else {
            out += '&';
        }
        amp = text.find('&', i);
    }
    out.append(text.substr(i));
    return out;
}

}  // namespace nimbra
