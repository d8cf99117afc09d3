/*
 * Percent-encodes names and values into query strings and form bodies, and splits query strings
 * back into decoded items. Both encoders share one loop and differ only in which bytes they keep.
 * The work is done byte by byte, so UTF-8 text is not checked for validity. Splitting comes before
 * decoding, so an encoded %26 in a value does not separate items.
 */
#include "net/QueryString.h"

namespace nimbra::query {
namespace {

bool isUnreserved(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

bool isQuerySafe(unsigned char c) {
    if (isUnreserved(c)) return true;
    switch (c) {
        case '!': case '$': case '\'': case '(': case ')': case '*': case ',': case ';':
        case ':': case '@': case '/': case '?':
            return true;
        default:
            return false;
    }
}

template <typename Keep>
std::string encode(std::string_view s, Keep keep) {
    static constexpr char hexDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(s.size());
    // Unsigned, so that bytes from 0x80 up give valid table indexes: 0xC3 becomes %C3 through the
    // indexes 12 and 3.
    for (unsigned char c : s) {
        if (keep(c)) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hexDigits[c >> 4]);
            out.push_back(hexDigits[c & 0xF]);
        }
    }
    return out;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string encodeComponent(std::string_view s) { return encode(s, isQuerySafe); }

std::string encodeFormValue(std::string_view s) { return encode(s, isUnreserved); }

std::string build(const Items& items) {
    std::string out;
    for (const auto& [name, value] : items) {
        // Each item adds at least its "=", so out is empty only before the first, even when names
        // are empty.
        if (!out.empty()) out.push_back('&');
        out += encodeComponent(name) + "=" + encodeComponent(value);
    }
    return out;
}

std::string buildForm(const Items& items) {
    std::string out;
    for (const auto& [name, value] : items) {
        if (!out.empty()) out.push_back('&');
        out += name + "=" + encodeFormValue(value);
    }
    return out;
}

std::optional<std::string> percentDecode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        // A "+" is copied as a plus sign, not read as a space.
        if (s[i] != '%') {
            out.push_back(s[i]);
            continue;
        }
        // Both digits must lie inside the text: "%4" has size 2 and fails at i = 0, "%41" has size
        // 3 and gives "A".
        if (i + 2 >= s.size()) return std::nullopt;
        int hi = hexValue(s[i + 1]), lo = hexValue(s[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
    }
    return out;
}

std::optional<std::vector<Item>> parse(std::string_view queryText) {
    std::vector<Item> items;
    // Without this the loop would yield one item with an empty name.
    if (queryText.empty()) return items;
    std::size_t start = 0;
    // The bound is inclusive so that a trailing "&" counts: "a=1&" gives a second item with an
    // empty name, and start then passes the size.
    while (start <= queryText.size()) {
        std::size_t end = queryText.find('&', start);
        if (end == std::string_view::npos) end = queryText.size();
        std::string_view piece = queryText.substr(start, end - start);
        Item item;
        std::size_t eq = piece.find('=');
        auto name = percentDecode(piece.substr(0, eq));
        if (!name) return std::nullopt;
        item.name = std::move(*name);
        if (eq != std::string_view::npos) {
            auto value = percentDecode(piece.substr(eq + 1));
            if (!value) return std::nullopt;
            item.value = std::move(*value);
        }
        items.push_back(std::move(item));
        start = end + 1;
    }
    return items;
}

}  // namespace nimbra::query
