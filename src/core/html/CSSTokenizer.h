#pragma once
// CSS read into tokens the way a browser's tokenizer reads it (CSS Syntax Level 3): comments
// skipped, strings with their escapes, bad strings at a line break, url(), bad urls, escapes
// in names, numbers with their units, CDO and CDC. Each token is a slice of the text, so a
// token that is kept can be written back byte for byte. One pass, no recursion: linear in
// the text whatever it holds.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace nimbra {

struct CSSToken {
    enum class Type : std::uint8_t {
        ident,
        function,  // a name and its "(" ("rgb(", "url(" before a quoted address)
        atKeyword,
        hash,
        string,
        badString,  // a string a line break cut off
        url,        // an unquoted url(...)
        badURL,
        delim,  // any other single character
        number,
        percentage,
        dimension,
        whitespace,
        cdo,  // "<!--"
        cdc,  // "-->"
        colon,
        semicolon,
        comma,
        openSquare,
        closeSquare,
        openParen,
        closeParen,
        openCurly,
        closeCurly,
        end,  // the end of the text
    };
    Type type = Type::end;
    std::size_t from = 0;   // where reading this token began: comments before it lie in [from, begin)
    std::size_t begin = 0;  // the token's own bytes are [begin, end)
    std::size_t end = 0;
    // The text ends inside this token: a string or url without its closing quote or ")".
    bool unclosed = false;
    // The token's last byte is a "\" the end of the text cut off (in a name it stands for
    // U+FFFD, in a string for nothing).
    bool endsInLoneBackslash = false;
    // The token's bytes end with a hex escape ("\\41") that no blank ended: a blank written
    // after it would be read as part of the escape.
    bool endsInOpenHexEscape = false;

    bool is(Type t) const { return type == t; }
    bool isDelim(std::string_view text, char c) const { return type == Type::delim && text[begin] == c; }
    bool followsComment() const { return begin != from; }
};

class CSSTokenizer {
public:
    // `text` must already be preprocessed (see `preprocessed`) and outlive the tokenizer.
    explicit CSSTokenizer(std::string_view text) : text_(text) {}

    // The text as a browser hands it to the tokenizer: CR LF, CR and FF become LF, NUL
    // becomes U+FFFD, and bytes that are not UTF-8 become U+FFFD.
    static std::string preprocessed(std::string_view css);

    CSSToken next();
    // Where the next token's reading begins; `rewind` goes back to such a place.
    std::size_t position() const { return at_; }
    void rewind(std::size_t position) { at_ = position; }
    std::string_view text() const { return text_; }

private:
    void skipComments();
    CSSToken stringToken(CSSToken token);
    CSSToken numericToken(CSSToken token);
    CSSToken identLikeToken(CSSToken token);
    CSSToken urlToken(CSSToken token);
    // Consumes a name (ident code points and escapes) into `token`'s end and flags.
    void consumeName(CSSToken& token);
    enum class Escape { closed, openHex, loneBackslash };
    // Consumes the escape whose "\" is at `at_`.
    Escape consumeEscape();

    std::string_view text_;
    std::size_t at_ = 0;
};

// The value of a name-bearing token (ident, function, at-keyword, hash) with its escapes
// read: `a\62 c` and `\61 bc` are "abc". Only for comparing names.
std::string cssNameValue(std::string_view text, const CSSToken& token);

}  // namespace nimbra
