#include <algorithm>

#include "mime/BodyText.h"
#include "mime/MarkupScan.h"
#include "mime/PlainTextWriter.h"
#include "platform/Text.h"

namespace nimbra {
namespace {

using namespace markupscan;

// Elements whose content is never text to read.
constexpr std::string_view hiddenElements[] = {"style", "script", "head", "title"};
// Elements a browser lays out as blocks: the text inside starts and ends its own lines.
constexpr std::string_view blockElements[] = {
    "address", "article", "aside",   "blockquote", "caption", "center", "dd",       "details", "dialog",
    "dir",     "div",     "dl",      "dt",         "fieldset", "figcaption", "figure", "footer", "form",
    "h1",      "h2",      "h3",      "h4",         "h5",      "h6",     "header",   "hgroup",  "hr",
    "legend",  "li",      "listing", "main",       "menu",    "nav",    "ol",       "optgroup", "option",
    "p",       "pre",     "section", "summary",    "table",   "tbody",  "tfoot",    "thead",   "tr",
    "ul"};
constexpr std::string_view cellElements[] = {"td", "th"};
// Longer names are none of the above; a name is read no further.
constexpr std::size_t longestKnownName = 16;

bool isASCIILetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool endsTagName(char c) { return isASCIISpace(c) || c == '/' || c == '>'; }

template <std::size_t N>
bool isOneOf(std::string_view lowerName, const std::string_view (&names)[N]) {
    return std::ranges::find(names, lowerName) != std::end(names);
}

// Reads HTML once from start to end, as a browser's tokenizer does, handing what it shows
// to a PlainTextWriter. Every search that could run to the end of the text is remembered,
// so a body made of unterminated openers costs no more to read than ordinary mail.
class MarkupScanner {
public:
    explicit MarkupScanner(std::string_view html)
        : html_(html),
          writer_(html.size()),
          commentEnd_([html](std::size_t start) { return html.find("-->", start); }),
          cdataEnd_([html](std::size_t start) { return html.find("]]>", start); }),
          firstCloser_([html](std::size_t start) { return html.find('>', start); }),
          hiddenEnds_{closingSearch(html, hiddenElements[0]), closingSearch(html, hiddenElements[1]),
                      closingSearch(html, hiddenElements[2]), closingSearch(html, hiddenElements[3])} {}

    std::string text() && {
        std::size_t i = 0;
        while (i < html_.size()) {
            std::size_t open = html_.find('<', i);
            if (open == std::string_view::npos) open = html_.size();
            sourceText(html_.substr(i, open - i));
            if (open == html_.size()) break;
            if (std::size_t end = markupEnd(open); end != std::string_view::npos) {
                i = end;
            } else {
                writer_.text("<");
                i = open + 1;
            }
        }
        return std::move(writer_).finish();
    }

private:
    static ForwardSearch closingSearch(std::string_view html, std::string_view name) {
        return ForwardSearch([html, name](std::size_t start) { return closingTagEnd(html, name, start); });
    }

    // Text between tags: source line breaks and tabs are blanks (in preformatted text a
    // line feed breaks the line), then references are decoded.
    void sourceText(std::string_view text) {
        if (skipNewline_ && !text.empty()) {
            if (text.starts_with("\r\n")) text.remove_prefix(2);
            else if (text.starts_with('\n')) text.remove_prefix(1);
            skipNewline_ = false;
        }
        while (!text.empty()) {
            std::size_t lineEnd = preformatted_ > 0 ? text.find('\n') : std::string_view::npos;
            std::string line(text.substr(0, lineEnd));
            std::ranges::replace_if(line, [](char c) { return c == '\r' || c == '\n' || c == '\t'; }, ' ');
            writer_.text(decodeHTMLEntities(line));
            if (lineEnd == std::string_view::npos) break;
            writer_.lineBreak();
            text.remove_prefix(lineEnd + 1);
        }
    }

    // The end of the markup that starts at the "<" at `at`, after handing on what it
    // shows; npos when the "<" is text.
    std::size_t markupEnd(std::size_t at) {
        skipNewline_ = false;
        if (hasAt(html_, at, "<!--")) {
            if (hasAt(html_, at, "<!-->")) return at + 5;
            if (hasAt(html_, at, "<!--->")) return at + 6;
            if (std::size_t end = commentEnd_.from(at + 4); end != std::string_view::npos) return end + 3;
        }
        if (hasAt(html_, at, "<![cdata[")) {
            if (std::size_t end = cdataEnd_.from(at + 9); end != std::string_view::npos) {
                sourceTextLiteral(html_.substr(at + 9, end - at - 9));
                return end + 3;
            }
        }
        const bool closing = hasAt(html_, at, "</");
        const std::size_t nameStart = closing ? at + 2 : at + 1;
        if (nameStart < html_.size() && isASCIILetter(html_[nameStart])) return tagEnd(nameStart, closing);
        // "<!doctype>", "<?xml ?>", "</ x>" and unterminated comments run to the next ">".
        if (nameStart < html_.size() && (closing || html_[nameStart] == '!' || html_[nameStart] == '?')) {
            std::size_t close = firstCloser_.from(nameStart);
            return close == std::string_view::npos ? close : close + 1;
        }
        return std::string_view::npos;  // "<" before a blank, a digit or another sign is text
    }

    // CDATA content is text as written: nothing in it is a reference.
    void sourceTextLiteral(std::string_view text) {
        std::string line(text);
        std::ranges::replace_if(line, [](char c) { return c == '\r' || c == '\n' || c == '\t'; }, ' ');
        writer_.text(line);
    }

    // A start or end tag whose name begins at `nameStart`: its end, after handing on its effect.
    std::size_t tagEnd(std::size_t nameStart, bool closing) {
        std::size_t nameEnd = nameStart;
        while (nameEnd < html_.size() && nameEnd - nameStart <= longestKnownName && !endsTagName(html_[nameEnd])) ++nameEnd;
        std::string name = text::asciiLower(html_.substr(nameStart, nameEnd - nameStart));
        std::size_t end = attributesEnd(nameEnd);
        if (end == std::string_view::npos) return end;

        if (!closing) {
            for (std::size_t k = 0; k < std::size(hiddenElements); ++k)
                if (name == hiddenElements[k])
                    if (std::size_t hiddenEnd = hiddenEnds_[k].from(end); hiddenEnd != std::string_view::npos)
                        return hiddenEnd;
        }
        if (name == "br") {
            writer_.lineBreak();
        } else if (isOneOf(name, blockElements)) {
            writer_.blockEdge();
            if (name == "pre" || name == "listing") {
                if (!closing) ++preformatted_;
                else if (preformatted_ > 0) --preformatted_;
                skipNewline_ = !closing;  // as browsers drop the line feed right after "<pre>"
            }
        } else if (isOneOf(name, cellElements)) {
            writer_.cellEdge();
        }
        return end;
    }

    // One past the ">" that ends a tag whose attributes begin at `from`, or npos. A ">" inside
    // a quoted attribute value does not end it. Once a tag has run to the end of the text,
    // every later tag ends at its first ">", so no stretch of text is read twice.
    std::size_t attributesEnd(std::size_t from) {
        if (!ranToEnd_) {
            for (std::size_t at = from; at < html_.size();) {
                const char c = html_[at];
                if (c == '>') return at + 1;
                if (c != '=') {
                    ++at;
                    continue;
                }
                at = skipSpaces(html_, at + 1);
                if (at < html_.size() && (html_[at] == '"' || html_[at] == '\'')) {
                    std::size_t close = html_.find(html_[at], at + 1);
                    if (close == std::string_view::npos) break;
                    at = close + 1;
                }
            }
            ranToEnd_ = true;
        }
        std::size_t close = firstCloser_.from(from);
        return close == std::string_view::npos ? close : close + 1;
    }

    std::string_view html_;
    PlainTextWriter writer_;
    ForwardSearch commentEnd_;
    ForwardSearch cdataEnd_;
    ForwardSearch firstCloser_;
    ForwardSearch hiddenEnds_[std::size(hiddenElements)];
    bool ranToEnd_ = false;
    int preformatted_ = 0;
    bool skipNewline_ = false;
};

}  // namespace

std::string htmlToText(std::string_view html) {
    std::string repaired;
    if (!text::isValidUTF8(html)) {
        repaired = text::repairUTF8(html);
        html = repaired;
    }
    return MarkupScanner(html).text();
}

}  // namespace nimbra
