#pragma once
// HTML read into tokens the way a browser's tokenizer reads it: text, start and end tags
// (a ">" inside a quoted attribute value does not end one, and "<" does not start one
// inside a tag), comments, declarations, and the content of the elements whose content is
// not markup (script, style, textarea, title, ...), which only their own end tag ends.
// Each token is a slice of the input. One pass, linear in the input whatever it holds.
//
// Mail is read by the HTML5 parser (HTMLTree); this tokenizer only lets HTMLParseBudget
// weigh the parser's work before it. What it cannot know is the tree around a tag: inside <svg>
// or <math>, or behind a <select>, the tree builder reads the same bytes otherwise, so
// its reader tells it (`readAsMarkup`).
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nimbra {

struct MarkupToken {
    enum class Kind {
        text,
        startTag,
        endTag,
        comment,      // "<!-- … -->"
        declaration,  // "<!doctype …>", "<?…>", "<!…>", "</ …>", "</>": nothing a browser shows
        rawText,      // the content of an element that is not markup (script, style, title, ...)
    };
    Kind kind = Kind::text;
    std::size_t begin = 0;
    std::size_t end = 0;  // one past the token's last byte
    std::string name;     // a tag's name, ASCII lower-cased
    // False for a tag, comment or declaration that the input ends inside: a browser makes
    // nothing of such a tag, and takes the rest of the input into such a comment.
    bool finished = true;
    std::size_t attributes = 0;  // a tag's attributes, as many as are written
};

class MarkupTokenizer {
public:
    // Whether the page the markup is read for runs scripts: one that runs none (a web view
    // with scripts off) reads the content of <noscript> as markup, not as raw text.
    enum class Scripting { on, off };

    explicit MarkupTokenizer(std::string_view html, Scripting scripting = Scripting::on)
        : html_(html), scripting_(scripting) {}
    // The next token; none at the end of the input.
    std::optional<MarkupToken> next();
    // Whether what follows the last token is the raw content of an element (the last token
    // was the start tag of a script, a style sheet, a title, ...), up to its end tag.
    bool readsRawText() const { return content_ != Content::markup; }
    // Reads what follows the last token as markup after all: a start tag that the tree
    // takes as an ordinary element (in a drawing or a formula) or ignores.
    void readAsMarkup() { content_ = Content::markup; }

    // The attribute names of one start or end tag (its bytes from "<"), ASCII lower-cased.
    static std::vector<std::string> attributeNames(std::string_view tag);

private:
    enum class Content { markup, rawText, scriptData, plainText };

    // Whether the "<" at `at` starts markup rather than being text.
    bool startsMarkup(std::size_t at) const;
    std::optional<MarkupToken> markupAt(std::size_t at);
    // One past the ">" of the tag whose name starts at `nameStart` (its name written to
    // `name`), or npos when the input ends first.
    std::size_t tagEnd(std::size_t nameStart, std::string& name, std::size_t& attributes) const;
    // One past the ">" of a tag whose attributes start at `at`, or npos; counts them, and
    // collects their names when asked.
    std::size_t attributesEnd(std::size_t at, std::size_t& attributes, std::vector<std::string>* names = nullptr) const;
    // Where the content of the element `rawName_` ends: the "<" of its end tag, or the end.
    std::size_t rawTextEnd(std::size_t from) const;
    std::size_t scriptDataEnd(std::size_t from) const;
    // Whether an end tag of `rawName_` starts at `at` ("</name" and a blank, "/" or ">").
    bool isRawEndTag(std::size_t at) const;

    std::string_view html_;
    Scripting scripting_;
    std::size_t at_ = 0;
    Content content_ = Content::markup;
    std::string rawName_;  // the element whose content is read as raw text
};

}  // namespace nimbra
