#include "reader/LinkedText.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <iterator>

namespace nimbra::app::reader {

namespace {

// Links are read in one pass over the text, each character once: a run of letters that
// never becomes an address costs no more than ordinary prose. What counts as a link is
// what a search for a web address (a scheme or "www." at the start of a word), a "mailto:"
// address or a mail address ("name@host.domain") finds, from left to right, case
// insensitively; the character classes below are those of Unicode regular expressions.

constexpr auto npos = std::string_view::npos;

// The character at `at`, stepping `at` past it; ill-formed bytes read as U+FFFD.
UChar32 decode(std::string_view text, std::size_t& at) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    UChar32 c;
    U8_NEXT(bytes, at, text.size(), c);
    return c < 0 ? 0xFFFD : c;
}

// Letters, marks, decimal digits, connector punctuation and the zero-width joiners.
bool isWordChar(UChar32 c) {
    if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    return u_hasBinaryProperty(c, UCHAR_ALPHABETIC) || (U_GET_GC_MASK(c) & (U_GC_M_MASK | U_GC_ND_MASK | U_GC_PC_MASK)) ||
           c == 0x200C || c == 0x200D;
}

// Combining marks and format controls: a word boundary looks through them.
bool isTransparent(UChar32 c) {
    return c >= 0x80 && (u_hasBinaryProperty(c, UCHAR_GRAPHEME_EXTEND) || u_charType(c) == U_FORMAT_CHAR);
}

// White space, angle brackets and quotes end a web address.
bool endsAddress(UChar32 c) {
    if (c < 0x80) return (c >= 0x09 && c <= 0x0D) || c == ' ' || c == '<' || c == '>' || c == '"';
    return u_hasBinaryProperty(c, UCHAR_WHITE_SPACE);
}

// What the local part of a mail address is made of, and a label of its domain.
bool isLocalChar(UChar32 c) { return isWordChar(c) || c == '.' || c == '+' || c == '-'; }
bool isLabelChar(UChar32 c) { return isWordChar(c) || c == '-'; }

// Where the run of characters that `in` accepts, from `at`, ends.
template <typename In>
std::size_t runEnd(std::string_view text, std::size_t at, In in) {
    while (at < text.size()) {
        std::size_t next = at;
        if (!in(decode(text, next))) break;
        at = next;
    }
    return at;
}

// Whether `word` (lower case ASCII) stands at `at` in any letter case; `at` steps past it.
bool wordAt(std::string_view text, std::size_t& at, std::string_view word) {
    if (text.size() - at < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        char c = text[at + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != word[i]) return false;
    }
    at += word.size();
    return true;
}

// The end of a web or "mailto:" address starting at `at`, where a word starts; 0 when
// none starts there.
std::size_t schemeAddressEnd(std::string_view text, std::size_t at) {
    std::size_t rest = at;
    bool found = wordAt(text, rest, "www.") || wordAt(text, rest, "mailto:");
    if (!found && wordAt(text, rest, "http")) {
        // The "s" of "https" in any case, the long s (ſ) folding to it too.
        if (rest < text.size() && (text[rest] == 's' || text[rest] == 'S')) ++rest;
        else if (text.substr(rest, 2) == "\xC5\xBF") rest += 2;
        found = wordAt(text, rest, "://");
    }
    if (!found) return 0;
    const std::size_t end = runEnd(text, rest, [](UChar32 c) { return !endsAddress(c); });
    return end > rest ? end : 0;
}

// The end of the domain of a mail address whose "@" ends just before `at`: labels
// joined by dots, at least two; 0 when there is none.
std::size_t domainEnd(std::string_view text, std::size_t at) {
    std::size_t label = runEnd(text, at, isLabelChar);
    if (label == at) return 0;
    std::size_t end = 0;
    while (label < text.size() && text[label] == '.') {
        const std::size_t next = runEnd(text, label + 1, isLabelChar);
        if (next == label + 1) break;
        end = label = next;
    }
    return end;
}

// How many bytes of trailing punctuation a found address should lose: what closes a
// sentence, and a closing bracket that the address never opened.
std::size_t trailingJunk(std::string_view link) {
    constexpr std::string_view openers = "([{", closers = ")]}";
    std::array<std::size_t, 3> opens{}, closes{};
    for (char c : link) {
        if (const auto o = openers.find(c); o != npos) ++opens[o];
        if (const auto k = closers.find(c); k != npos) ++closes[k];
    }
    std::size_t end = link.size();
    while (end > 0) {
        const char c = link[end - 1];
        if (c == '.' || c == ',' || c == ';' || c == ':' || c == '!' || c == '?' || c == '\'' || c == '*') {
            --end;
            continue;
        }
        const auto k = closers.find(c);
        if (k == npos || closes[k] <= opens[k]) break;
        --closes[k];
        --end;
    }
    return link.size() - end;
}

bool startsWithNoCase(std::string_view s, std::string_view prefix) {
    std::size_t at = 0;
    return wordAt(s, at, prefix);
}

// The link of the address found from `begin` to `end`, if it still is one once trimmed.
void addLink(std::vector<TextLink>& links, std::string_view text, std::size_t begin, std::size_t end) {
    end -= trailingJunk(text.substr(begin, end - begin));
    if (end <= begin) return;
    const std::string_view found = text.substr(begin, end - begin);
    std::string url;
    if (startsWithNoCase(found, "http://") || startsWithNoCase(found, "https://") || startsWithNoCase(found, "mailto:")) {
        url = std::string(found);
    } else if (startsWithNoCase(found, "www.")) {
        url = "http://" + std::string(found);
    } else if (found.find('@') != npos && found.find("://") == npos) {
        url = "mailto:" + std::string(found);
    } else {
        return;
    }
    if (url.size() <= 8 && url.rfind("mailto:", 0) != 0) return;  // a bare scheme
    links.push_back({begin, end, std::move(url)});
}

}  // namespace

std::vector<TextLink> detectLinks(std::string_view text) {
    std::vector<TextLink> links;
    bool afterWord = false;     // the last character that is no mark or format control was a word character
    std::size_t searchFrom = 0; // addresses never overlap: the next starts after the last found
    // The run of local-part characters from `runFrom` to `runTo`, and where the mail
    // address that starts anywhere in it ends (0: none). Every start in the run reaches
    // the same "@", so the run is read once, not again from each of its characters.
    std::size_t runFrom = npos, runTo = 0, runAddressEnd = 0;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t next = at;
        const UChar32 c = decode(text, next);
        if (at >= searchFrom) {
            std::size_t end = afterWord ? 0 : schemeAddressEnd(text, at);
            if (!end && isLocalChar(c)) {
                if (at < runFrom || at >= runTo) {
                    runFrom = at;
                    runTo = runEnd(text, at, isLocalChar);
                    runAddressEnd = runTo < text.size() && text[runTo] == '@' ? domainEnd(text, runTo + 1) : 0;
                }
                end = runAddressEnd;
            }
            if (end) {
                addLink(links, text, at, end);
                searchFrom = end;
            }
        }
        if (!isTransparent(c)) afterWord = isWordChar(c);
        at = next;
    }
    return links;
}

std::string escapeHTML(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

namespace {

void appendText(std::string& out, std::string_view text) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n') continue;
        std::size_t stop = i;
        if (stop > start && text[stop - 1] == '\r') --stop;
        out += escapeHTML(text.substr(start, stop - start));
        out += "<br>";
        start = i + 1;
    }
    out += escapeHTML(text.substr(start));
}

}  // namespace

std::string LinkedText::html() const {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    std::size_t at = 0;
    for (const TextLink& link : links) {
        if (link.begin < at || link.end > text.size() || link.begin >= link.end) continue;
        appendText(out, std::string_view(text).substr(at, link.begin - at));
        out += "<a href=\"" + escapeHTML(link.url) + "\">";
        appendText(out, std::string_view(text).substr(link.begin, link.end - link.begin));
        out += "</a>";
        at = link.end;
    }
    appendText(out, std::string_view(text).substr(at));
    return out;
}

}  // namespace nimbra::app::reader
