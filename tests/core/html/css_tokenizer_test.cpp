// The CSS tokenizer reads each token as a browser's tokenizer does: where a token ends
// decides what the rest of the sheet means, so a wrong end is what lets one rule reach into
// another.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "html/CSSTokenizer.h"

using nimbra::CSSToken;
using nimbra::CSSTokenizer;
using Type = CSSToken::Type;

namespace {

// Checks where CSSTokenizer ends its tokens and which type it gives them, by turning a sheet into
// a list of readable strings and comparing that with an expected list. The text goes through
// preprocessed() first, then next() is called until it yields the end token; begin and end of a
// token are offsets into the preprocessed text. The second test walks the tokens the same way but
// asks cssNameValue for the name each one stands for, with its escapes read.
std::string typeName(Type type) {
    switch (type) {
        case Type::ident: return "ident";
        case Type::function: return "function";
        case Type::atKeyword: return "at";
        case Type::hash: return "hash";
        case Type::string: return "string";
        case Type::badString: return "bad-string";
        case Type::url: return "url";
        case Type::badURL: return "bad-url";
        case Type::delim: return "delim";
        case Type::number: return "number";
        case Type::percentage: return "percentage";
        case Type::dimension: return "dimension";
        case Type::whitespace: return "ws";
        case Type::cdo: return "cdo";
        case Type::cdc: return "cdc";
        case Type::colon: return ":";
        case Type::semicolon: return ";";
        case Type::comma: return ",";
        case Type::openSquare: return "[";
        case Type::closeSquare: return "]";
        case Type::openParen: return "(";
        case Type::closeParen: return ")";
        case Type::openCurly: return "{";
        case Type::closeCurly: return "}";
        case Type::end: return "end";
    }
    // Reached only for a value that is none of the enumerators above; it then shows as "?" in a
    // failed comparison.
    return "?";
}

// Each token as "type `bytes`", with "+" after one the end of the text left unclosed.
std::vector<std::string> tokens(std::string_view css) {
    // Offsets in the tokens count bytes of this string, not of css: CR LF becomes one byte here
    // and a NUL becomes three, so slicing css itself would cut in the wrong place.
    const std::string text = CSSTokenizer::preprocessed(css);
    CSSTokenizer tokenizer(text);
    std::vector<std::string> out;
    // The end token stops the loop before it is shown, so no expected list carries an "end" entry.
    for (CSSToken token = tokenizer.next(); !token.is(Type::end); token = tokenizer.next()) {
        // The bytes are cut from the text as written, so an escape shows unread: \62 ody stays
        // that way here and is not turned into "body".
        std::string shown = typeName(token.type) + " `" + text.substr(token.begin, token.end - token.begin) + "`";
        if (token.unclosed) shown += "+";
        out.push_back(shown);
    }
    return out;
}

}  // namespace

TEST(CSSTokenizer, ReadsTokensAsABrowserDoes) {
    struct Case {
        // A std::string rather than a pointer, since the NUL case passes a length of 3 that a
        // plain literal would lose at its NUL.
        const char* name;
        std::string css;
        std::vector<std::string> expected;
    };
    // In "1e3px" the e has a digit after it, so 1e3 is the number and px the unit; in "1e" it has
    // none, so e is itself the unit. The last case splits its literal before "b" because b is a
    // hex digit, and C++ would read it into the \xBD escape.
    const Case cases[] = {
        {"a rule", "p{a:b}", {"ident `p`", "{ `{`", "ident `a`", ": `:`", "ident `b`", "} `}`"}},
        {"comments are no tokens", "a/* } */b", {"ident `a`", "ident `b`"}},
        {"a comment the end cuts off", "a /* }", {"ident `a`", "ws ` `"}},
        {"a string holds braces and commas", "\"{,}\"x", {"string `\"{,}\"`", "ident `x`"}},
        {"an escaped quote stays in the string", R"("a\"b")", {R"(string `"a\"b"`)"}},
        {"a line break ends a bad string", "\"a\nb", {"bad-string `\"a`", "ws `\n`", "ident `b`"}},
        {"an escaped line break continues it", "\"a\\\nb\"", {"string `\"a\\\nb\"`"}},
        {"a hex escape eats one blank, a line break too", "\"\\41\nb\"", {"string `\"\\41\nb\"`"}},
        {"a string the end cuts off", "'abc", {"string `'abc`+"}},
        {"a string ending on a backslash", "'abc\\", {"string `'abc\\`+"}},
        {"an unquoted url", "url( a.png )x", {"url `url( a.png )`", "ident `x`"}},
        {"a quoted url is a function", "url(\"a\")", {"function `url(`", "string `\"a\"`", ") `)`"}},
        {"blanks before the quote but one are the function's", "url(  \"a\")",
         {"function `url( `", "ws ` `", "string `\"a\"`", ") `)`"}},
        {"a url written with an escape", "u\\72l(a)", {"url `u\\72l(a)`"}},
        {"a blank inside a url makes it bad", "url(a b) c", {"bad-url `url(a b)`", "ws ` `", "ident `c`"}},
        {"a quote inside a url makes it bad", "url(a\"b)", {"bad-url `url(a\"b)`"}},
        {"a url the end cuts off", "url(abc", {"url `url(abc`+"}},
        {"a function", "rgb(1,2)", {"function `rgb(`", "number `1`", ", `,`", "number `2`", ") `)`"}},
        {"numbers and units", "1.5em -2% +.5 1e3px 1e",
         {"dimension `1.5em`", "ws ` `", "percentage `-2%`", "ws ` `", "number `+.5`", "ws ` `",
          "dimension `1e3px`", "ws ` `", "dimension `1e`"}},
        {"a hash and a lone #", "#a1 # x", {"hash `#a1`", "ws ` `", "delim `#`", "ws ` `", "ident `x`"}},
        {"escapes in a name", "\\62 ody a\\:b", {"ident `\\62 ody`", "ws ` `", "ident `a\\:b`"}},
        {"a backslash before a line break escapes nothing", "a\\\nb", {"ident `a`", "delim `\\`", "ws `\n`", "ident `b`"}},
        {"CDO and CDC", "<!-- a -->", {"cdo `<!--`", "ws ` `", "ident `a`", "ws ` `", "cdc `-->`"}},
        {"an at-keyword", "@media(x)", {"at `@media`", "( `(`", "ident `x`", ") `)`"}},
        {"custom property names", "--x -y", {"ident `--x`", "ws ` `", "ident `-y`"}},
        {"CR LF, CR and FF are line feeds", "a\r\nb\rc\fd",
         {"ident `a`", "ws `\n`", "ident `b`", "ws `\n`", "ident `c`", "ws `\n`", "ident `d`"}},
        {"a NUL is U+FFFD, a name byte", std::string("a\0b", 3), {"ident `a\xEF\xBF\xBD" "b`"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tokens(c.css), c.expected);
    }
}

TEST(CSSTokenizer, NameValuesReadTheirEscapes) {
    // Hex 65 is e, and the blank after it is eaten, giving "media"; 6F and 64 give o and d; 31 is
    // the digit 1, and its blank keeps the 0 out of the escape, giving "10"; 75 is u, ended by the
    // n, which is no hex digit.
    const std::string text = CSSTokenizer::preprocessed("@m\\65 dia b\\6F\\64 y #\\31 0 f\\75nction(");
    CSSTokenizer tokenizer(text);
    std::vector<std::string> values;
    for (CSSToken token = tokenizer.next(); !token.is(Type::end); token = tokenizer.next())
        if (!token.is(Type::whitespace)) values.push_back(nimbra::cssNameValue(text, token));
    // The values leave out what marks the type: no "@", no "#" and no opening parenthesis.
    EXPECT_EQ(values, (std::vector<std::string>{"media", "body", "10", "function"}));
}
