#include "reader/HTMLBeginning.h"

#include <algorithm>
#include <string>

#include "mime/MarkupScan.h"

namespace nimbra::app::reader {

namespace {

using namespace markupscan;
constexpr auto npos = std::string_view::npos;

// Elements whose content the engine reads as text up to their closing tag.
constexpr std::string_view rawTextElements[] = {"script", "style",  "textarea", "title",   "xmp",
                                                "iframe", "noembed", "noframes", "noscript"};
// Elements that start a block: cutting just before one ends the text before it whole.
constexpr std::string_view blockElements[] = {"p",  "div", "table", "ul", "ol", "dl", "li", "h1", "h2", "h3", "h4",
                                              "h5", "h6",  "blockquote", "pre", "hr", "br", "center", "section",
                                              "article", "header", "footer"};
// Elements never cut inside, whatever they hold.
constexpr std::string_view wholeElements[] = {"svg", "math", "select"};

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool isOneOf(std::string_view name, const auto& names) {
    return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

// The tag name at `at` in lower case, stopping at white space, "/" or ">".
std::string_view nameAt(std::string_view s, std::size_t at, std::string& buffer) {
    buffer.clear();
    while (at < s.size() && !isASCIISpace(s[at]) && s[at] != '/' && s[at] != '>') buffer += lowerASCII(s[at++]);
    return buffer;
}

// One past the ">" that ends a tag whose attributes start at `at`; a ">" inside a quoted
// value does not end it. npos when the tag runs to the end of the text.
std::size_t tagEnd(std::string_view s, std::size_t at) {
    std::size_t i = at;
    while (i < s.size()) {
        const char c = s[i];
        if (c == '>') return i + 1;
        if (isASCIISpace(c) || c == '/') {
            ++i;
            continue;
        }
        ++i;  // an attribute's name, whatever its first byte
        while (i < s.size() && !isASCIISpace(s[i]) && s[i] != '/' && s[i] != '>' && s[i] != '=') ++i;
        i = skipSpaces(s, i);
        if (i >= s.size() || s[i] != '=') continue;
        i = skipSpaces(s, i + 1);
        if (i < s.size() && (s[i] == '"' || s[i] == '\'')) {
            const std::size_t close = s.find(s[i], i + 1);
            if (close == npos) return npos;
            i = close + 1;
        } else {
            while (i < s.size() && !isASCIISpace(s[i]) && s[i] != '>') ++i;
        }
    }
    return npos;
}

}  // namespace

std::optional<std::size_t> safeCutAfter(std::string_view body, std::size_t from) {
    int tables = 0;  // tables open around the place read
    int wholes = 0;  // elements never cut inside, open around it
    std::string name;
    for (std::size_t at = body.find('<'); at != npos; at = body.find('<', at)) {
        std::size_t end = npos;
        if (hasAt(body, at, "<!--")) {
            // "<!-->" and "<!--->" are whole comments too.
            const std::size_t close = body.find("-->", at + 2);
            end = close == npos ? npos : close + 3;
        } else if (hasAt(body, at, "<!") || hasAt(body, at, "<?") ||
                   (hasAt(body, at, "</") && !(at + 2 < body.size() && isLetter(body[at + 2])))) {
            // A declaration or a stray closer: up to the next ">".
            const std::size_t close = body.find('>', at + 1);
            end = close == npos ? npos : close + 1;
        } else if (hasAt(body, at, "</")) {
            const std::string_view tag = nameAt(body, at + 2, name);
            if (tag == "table") tables = std::max(0, tables - 1);
            if (isOneOf(tag, wholeElements)) wholes = std::max(0, wholes - 1);
            end = tagEnd(body, at + 2 + tag.size());
        } else if (at + 1 < body.size() && isLetter(body[at + 1])) {
            const std::string_view tag = nameAt(body, at + 1, name);
            const bool between = wholes == 0 && (tables == 0 ? isOneOf(tag, blockElements) : tables == 1 && tag == "tr");
            if (at >= from && between) return at;
            if (tag == "plaintext") return std::nullopt;  // the rest is text, whatever follows
            if (tag == "table") ++tables;
            end = tagEnd(body, at + 1 + tag.size());
            const bool selfClosing = end != npos && body[end - 2] == '/';
            if (isOneOf(tag, wholeElements) && !selfClosing) ++wholes;
            if (end != npos && isOneOf(tag, rawTextElements)) end = closingTagEnd(body, tag, end);
        } else {
            ++at;  // a "<" that starts no markup is text
            continue;
        }
        if (end == npos) return std::nullopt;
        at = end;
    }
    return std::nullopt;
}

}  // namespace nimbra::app::reader
