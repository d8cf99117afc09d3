#include "mime/BodyText.h"
#include "mime/MarkupScan.h"
#include "platform/Text.h"

namespace nimbra {
namespace {

using namespace markupscan;

// Elements whose content is never text to read.
constexpr std::string_view hiddenElements[] = {"style", "script", "head", "title"};
// Elements whose end starts a new line.
constexpr std::string_view blockElements[] = {"p", "div", "tr", "li", "h1", "h2", "h3", "h4", "h5", "h6", "table", "blockquote"};

class MarkupScanner {
public:
    explicit MarkupScanner(std::string_view html)
        : html_(html),
          commentEnd_([html](std::size_t start) { return html.find("-->", start); }),
          tagEnd_([html](std::size_t start) { return html.find('>', start); }),
          hiddenEnds_{closingSearch(html, hiddenElements[0]), closingSearch(html, hiddenElements[1]),
                      closingSearch(html, hiddenElements[2]), closingSearch(html, hiddenElements[3])} {}

    // The text with markup removed: comments and hidden elements dropped, source line
    // breaks and tabs as spaces, "<br>" and block ends as line breaks, other tags dropped.
    // An opener without its end is kept as text.
    std::string text() {
        std::string out;
        out.reserve(html_.size());
        std::size_t i = 0;
        while (i < html_.size()) {
            const char c = html_[i];
            if (c == '\r' || c == '\n' || c == '\t') {
                out += ' ';
                ++i;
            } else if (c != '<') {
                std::size_t next = html_.find_first_of("<\r\n\t", i);
                if (next == std::string_view::npos) next = html_.size();
                out.append(html_.substr(i, next - i));
                i = next;
            } else if (std::size_t end = markupEnd(i, out); end != std::string_view::npos) {
                i = end;
            } else {
                out += '<';
                ++i;
            }
        }
        return out;
    }

private:
    static ForwardSearch closingSearch(std::string_view html, std::string_view name) {
        return ForwardSearch([html, name](std::size_t start) { return closingTagEnd(html, name, start); });
    }

    // The end of the markup that starts at the "<" at `at`, writing the line break it
    // stands for; npos when the "<" starts no markup.
    std::size_t markupEnd(std::size_t at, std::string& out) {
        if (hasAt(html_, at, "<!--"))
            if (std::size_t end = commentEnd_.from(at + 4); end != std::string_view::npos) return end + 3;
        for (std::size_t k = 0; k < std::size(hiddenElements); ++k) {
            std::string_view name = hiddenElements[k];
            std::size_t afterName = at + 1 + name.size();
            if (!hasAt(html_, at + 1, name) || (afterName < html_.size() && isNameByte(html_[afterName]))) continue;
            if (std::size_t end = hiddenEnds_[k].from(afterName); end != std::string_view::npos) return end;
        }
        if (std::size_t end = lineBreakEnd(at); end != std::string_view::npos) {
            out += '\n';
            return end;
        }
        if (std::size_t end = blockEndEnd(at); end != std::string_view::npos) {
            out += '\n';
            return end;
        }
        std::size_t close = tagEnd_.from(at + 1);
        if (close == std::string_view::npos || close == at + 1) return std::string_view::npos;  // "<>" is text
        return close + 1;
    }

    // "<br>", "<br/>", "<br />".
    std::size_t lineBreakEnd(std::size_t at) const {
        if (!hasAt(html_, at, "<br")) return std::string_view::npos;
        std::size_t end = skipSpaces(html_, at + 3);
        if (end < html_.size() && html_[end] == '/') ++end;
        return end < html_.size() && html_[end] == '>' ? end + 1 : std::string_view::npos;
    }

    // "</p>", "</div >" and the other block ends.
    std::size_t blockEndEnd(std::size_t at) const {
        if (!hasAt(html_, at, "</")) return std::string_view::npos;
        for (std::string_view name : blockElements) {
            if (!hasAt(html_, at + 2, name)) continue;
            std::size_t end = skipSpaces(html_, at + 2 + name.size());
            if (end < html_.size() && html_[end] == '>') return end + 1;
        }
        return std::string_view::npos;
    }

    std::string_view html_;
    ForwardSearch commentEnd_;
    ForwardSearch tagEnd_;
    ForwardSearch hiddenEnds_[std::size(hiddenElements)];
};

// The length of the blank character at `at` that reading collapses into one space (space,
// no-break space, zero-width characters, combining grapheme joiner, soft hyphen), or 0.
std::size_t blankAt(std::string_view s, std::size_t at) {
    auto byte = [&](std::size_t k) { return at + k < s.size() ? static_cast<unsigned char>(s[at + k]) : 0u; };
    if (byte(0) == ' ') return 1;
    if (byte(0) == 0xC2 && (byte(1) == 0xA0 || byte(1) == 0xAD)) return 2;  // U+00A0, U+00AD
    if (byte(0) == 0xCD && byte(1) == 0x8F) return 2;                        // U+034F
    if (byte(0) == 0xE2 && byte(1) == 0x80 && byte(2) >= 0x8B && byte(2) <= 0x8D) return 3;  // U+200B-D
    if (byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF) return 3;     // U+FEFF
    return 0;
}

// Blank runs as one space, no space beside a line break, at most one empty line in a row.
std::string collapsedSpacing(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    bool pendingSpace = false;
    std::size_t pendingBreaks = 0;
    for (std::size_t i = 0; i < s.size();) {
        if (std::size_t blank = blankAt(s, i)) {
            if (pendingBreaks == 0) pendingSpace = true;
            i += blank;
            continue;
        }
        if (s[i] == '\n') {
            pendingSpace = false;
            ++pendingBreaks;
            ++i;
            continue;
        }
        if (pendingBreaks > 0) out.append(std::min<std::size_t>(pendingBreaks, 2), '\n');
        else if (pendingSpace) out += ' ';
        pendingBreaks = 0;
        pendingSpace = false;
        out += s[i++];
    }
    if (pendingBreaks > 0) out.append(std::min<std::size_t>(pendingBreaks, 2), '\n');
    else if (pendingSpace) out += ' ';
    return out;
}

}  // namespace

std::string htmlToText(std::string_view html) {
    std::string repaired;
    if (!text::isValidUTF8(html)) {
        repaired = text::repairUTF8(html);
        html = repaired;
    }
    std::string text = MarkupScanner(html).text();
    text = decodeHTMLEntities(text);
    return text::trimmedWhitespaceAndNewlines(collapsedSpacing(text));
}

}  // namespace nimbra
