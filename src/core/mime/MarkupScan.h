#pragma once
// Helpers for reading tags in HTML without backtracking: mail is outside input, and a body
// made of unterminated openers must cost no more to read than ordinary mail.
#include <cstddef>
#include <functional>
#include <string_view>

namespace nimbra::markupscan {

inline bool isASCIISpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

inline char lowerASCII(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// A letter, digit, underscore or any byte of a non-ASCII character: the bytes that
// continue a tag or attribute name (a word boundary lies between these and the rest).
inline bool isNameByte(char c) {
    auto b = static_cast<unsigned char>(c);
    return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '_' || b >= 0x80;
}

// Whether `lower` (lower-case ASCII) stands at `at`, ignoring ASCII case.
inline bool hasAt(std::string_view s, std::size_t at, std::string_view lower) {
    if (at > s.size() || s.size() - at < lower.size()) return false;
    for (std::size_t k = 0; k < lower.size(); ++k)
        if (lowerASCII(s[at + k]) != lower[k]) return false;
    return true;
}

inline std::size_t skipSpaces(std::string_view s, std::size_t at) {
    while (at < s.size() && isASCIISpace(s[at])) ++at;
    return at;
}

// The start of the first closing tag "</name>" at or after `start` (`name` in lower case, any
// case in `s`, white space allowed before the ">"), or npos.
inline std::size_t closingTagStart(std::string_view s, std::string_view name, std::size_t start) {
    for (std::size_t at = s.find("</", start); at != std::string_view::npos; at = s.find("</", at + 2)) {
        if (!hasAt(s, at + 2, name)) continue;
        std::size_t end = skipSpaces(s, at + 2 + name.size());
        if (end < s.size() && s[end] == '>') return at;
    }
    return std::string_view::npos;
}

// One past the ">" of the closing tag that starts at `at` (as found by `closingTagStart`).
inline std::size_t closingTagEndAt(std::string_view s, std::string_view name, std::size_t at) {
    return skipSpaces(s, at + 2 + name.size()) + 1;
}

// One past the ">" of the first closing tag "</name>" at or after `start`, or npos.
inline std::size_t closingTagEnd(std::string_view s, std::string_view name, std::size_t start) {
    std::size_t at = closingTagStart(s, name, start);
    return at == std::string_view::npos ? at : closingTagEndAt(s, name, at);
}

// Whether a tag opened by "<name" (any case; the name may run on, as in "<image") holds a
// place where `holds(s, at)` is true, at least one byte after the name and before the tag's
// ">" (or the end of the text when none follows). Openers whose tag ends at the same ">"
// hold fewer places than the first of them, so each byte is looked at once.
template <typename Holds>
bool anyTagHolds(std::string_view s, std::string_view name, Holds holds) {
    for (std::size_t at = s.find('<'); at != std::string_view::npos;) {
        if (!hasAt(s, at + 1, name)) {
            at = s.find('<', at + 1);
            continue;
        }
        std::size_t end = s.find('>', at + 1 + name.size());
        if (end == std::string_view::npos) end = s.size();
        for (std::size_t place = at + 2 + name.size(); place < end; ++place)
            if (holds(s, place)) return true;
        at = s.find('<', end);
    }
    return false;
}

// The next place a fixed pattern is found, for searches whose start only moves forward.
// The last answer is kept: while the start has not passed it, it is still the answer, so
// every byte is searched at most once however many openers wait for the same end.
class ForwardSearch {
public:
    using Search = std::function<std::size_t(std::size_t)>;  // npos when there is none
    explicit ForwardSearch(Search search) : search_(std::move(search)) {}

    std::size_t from(std::size_t start) {
        if (!searched_ || start < start_ || (found_ != std::string_view::npos && start > found_)) {
            found_ = search_(start);
            start_ = start;
            searched_ = true;
        }
        return found_;
    }

private:
    Search search_;
    bool searched_ = false;
    std::size_t start_ = 0;
    std::size_t found_ = std::string_view::npos;
};

}  // namespace nimbra::markupscan
