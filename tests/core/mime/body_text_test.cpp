/*
 * Compares exact results of decodeHTMLEntities, htmlToText and makeSnippet for tables of inputs.
 * The first table calls the entity decoder alone; the two HTML tables go through expectTexts and
 * so cover tag removal, line breaks and entity decoding together. The snippet tests start from
 * plain text and add a length limit. Rows share no state, and a failing row is reported without
 * stopping the ones after it.
 */
#include <gtest/gtest.h>

#include <span>

#include "html/HTMLText.h"
#include "mime/BodyText.h"

namespace nimbra {
namespace {

// References are read as a browser reads them in text: every name of the standard table,
// the older names also without ";" (the longest one that fits), numbers with or without ";".
TEST(HTMLEntitiesTest, DecodesAsBrowsersDo) {
    // The input doubles as the failure message, so a row needs no label.
    struct Case {
        const char* text;
        const char* expected;
    };
    // Decoding is a single pass: "&amp;lt;" gives "&lt;", and the "&" it produced is not read
    // again. A number ends at the first character that is no digit of its base, so "&#65B" is "A"
    // followed by "B". Zero, a surrogate such as D800 and values past 10FFFF (1114112 is exactly
    // one past it) each become one U+FFFD, even with twenty digits, which no 64-bit integer holds.
    // Joiners and soft hyphens vanish, while a name that matches nothing stays as written.
    const Case cases[] = {
        {"plain", "plain"},
        {"&amp;lt;", "&lt;"},
        {"Die Fr&ouml;sche sa&szlig;en &uuml;ber dem Teich", "Die Fr\u00f6sche sa\u00dfen \u00fcber dem Teich"},
        {"Les &eacute;lections pr&Eacute;sidentielles", "Les \u00e9lections pr\u00c9sidentielles"},
        {"&cent; &equiv; &rarr; &alpha;&Omega; &hearts;", "\u00a2 \u2261 \u2192 \u03b1\u03a9 \u2665"},
        {"&CounterClockwiseContourIntegral; &nGt; &fjlig;", "\u2233 \u226b\u20d2 fj"},
        {"&AMP; &unknown; &Amp;", "& &unknown; &Amp;"},
        {"&copy 2024, caf&eacute au lait, &ampx", "\u00a9 2024, caf\u00e9 au lait, &x"},
        {"&notit; &notin; &not", "\u00acit; \u2209 \u00ac"},   // the longest older name that fits
        {"&eacutex &hellip", "\u00e9x &hellip"},                   // no older name without ";" here
        {"&verylongname1; &aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa;", "&verylongname1; &aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa;"},
        {"a&nbsp;b&nbspc", "a b c"},                              // an ordinary space in previews and quotes
        {"&hellip;&euro;&zwnj;&zwj;&shy;x&shy", "\u2026\u20acx"},
        {"&#65;&#x41;&#X41;&#65B&#x41g", "AAAABAg"},
        {"&#150;&#x80; &#153;", "\u2013\u20ac \u2122"},           // as windows-1252 means them
        {"&#0; &#xD800; &#1114112; &#4294967296; &#99999999999999999999;",
         "\ufffd \ufffd \ufffd \ufffd \ufffd"},
        {"&#; &#x; &#a; &", "&#; &#x; &#a; &"},
        {"Q&A; &#8217;s", "Q&A; \u2019s"},
    };
    for (const auto& c : cases) EXPECT_EQ(decodeHTMLEntities(c.text), c.expected) << c.text;
}

// At namespace scope because both HTMLToTextTest tables use it and expectTexts has to name it.
struct HTMLCase {
    const char* label;
    const char* html;
    const char* expected;
};

// Takes tables of differing length without copying them. A failure is reported at the line in
// here, whichever test called, so the label is what leads back to the row.
void expectTexts(std::span<const HTMLCase> cases) {
    for (const auto& c : cases) EXPECT_EQ(htmlToText(c.html), c.expected) << c.label;
}

TEST(HTMLToTextTest, Converts) {
    // Tags go before references are decoded: "&lt;b&gt;" ends up as a visible "<b>", where the
    // reverse order would remove it as a tag. Of the end tags with nothing open only "</P >"
    // breaks the line, as HTML makes an empty paragraph of it; "</H2>" and "</blockquote>" are
    // dropped, which leaves "def" joined. Four br in a row still give one empty line.
    const HTMLCase cases[] = {
        {"style, comment and breaks",
         "<html><head><style>p { color: red; }</style></head><body><!-- hidden --><p>One</p>"
         "<p>Two<br/>Three</p></body></html>",
         "One\nTwo\nThree"},
        {"source line breaks are spaces", "<p>a\r\nb\tc</p>", "a b c"},
        {"at most one empty line", "<div>a</div><br><br><br><br><div>b</div>", "a\n\nb"},
        {"no spaces at line ends", "<p>a &nbsp; </p> <p>  b</p>", "a\nb"},
        {"zero-width characters collapse", "a\u200B\u200Bb&nbsp;\u00A0c", "a b c"},
        {"script with attributes and case", "<SCRIPT type=x>alert(1)</script >ok", "ok"},
        {"entities decoded after tags removed", "&lt;b&gt;bold&lt;/b&gt;", "<b>bold</b>"},
        {"upper-case breaks, and end tags of nothing open", "a<BR/>b<Br >c</P >d</H2>e</blockquote\n>f", "a\nb\nc\ndef"},
        {"a lone opener is text", "1 < 2", "1 < 2"},
        {"empty angles are text", "3 <> 4", "3 <> 4"},
        {"blank runs of every kind", "a \u00AD\u034F\uFEFF b<br> \u200B <br>c", "a b\n\nc"},
        {"line feeds written as references are blanks", "a&#10;&#10;&#10;&#10;b", "a b"},
        {"invalid UTF-8 repaired", "<p>caf\xE9</p>", "caf\uFFFD"},
        {"a reference far past every code point", "a &#x999999999999999999999999999; b", "a \uFFFD b"},
    };
    expectTexts(cases);
}

// A browser starts a new line where a block begins or ends and sets table cells apart;
// inline markup joins what it touches. Every word stays whole and apart from its neighbours.
TEST(HTMLToTextTest, SeparatesWhatABrowserSeparates) {
    // A tab parts cells and a line feed parts rows, but an empty cell adds no second tab, so
    // columns can't be counted from the text. Where a br stands matters: last inside a div it
    // merges with the block's own break ("a\nb"), after the div it makes an empty line ("a\n\nb").
    // A select shows its first option alone. In pre the line breaks survive, yet runs of spaces
    // still shrink to one.
    const HTMLCase cases[] = {
        {"lists, a table, paragraphs and a heading",
         "<ul><li>alpha<li>bravo</ul><table><tr><td>echo</td><td>foxtrot</td></tr></table><p>juliet<p>kilo<h1>mike</h1>"
         "november",
         "alpha\nbravo\necho\tfoxtrot\njuliet\nkilo\nmike\nnovember"},
        {"inline markup joins", "<b>in</b><i>line</i> <span>Fix</span><a href=x>ed</a>", "inline Fixed"},
        {"blocks of every kind",
         "<div>Fixed</div>6.500%<section>a</section><article>b</article><header>c</header><footer>d</footer>"
         "<blockquote>e</blockquote><dl><dt>f<dd>g</dl><address>h</address><center>i</center><nav>j</nav>",
         "Fixed\n6.500%\na\nb\nc\nd\ne\nf\ng\nh\ni\nj"},
        {"a rule, a drop-down list and headings",
         "a<hr>b<select><option>one<option>two</select><H2 class=t>Three</H2>four", "a\nb\none\nThree\nfour"},
        {"cells left open, header cells, rows", "<table><tr><td>a<td>b<tr><TH>c<th> d </table>after", "a\tb\nc\td\nafter"},
        {"blanks around cells", "<table><tr> <td> a </td>\n <td>&nbsp;b </td> </tr></table>", "a\tb"},
        {"an empty cell between", "<table><td>a</td><td></td><td>b</td></table>", "a\tb"},
        {"a break at a block's end adds no line", "<div>a<br></div>b", "a\nb"},
        {"a break after a block is an empty line", "<div>a</div><br>b", "a\n\nb"},
        {"nested blocks give one break", "<div><div><p>a</p></div></div><div><p>b</p></div>", "a\nb"},
        {"an end break tag is a break", "a</br>b", "a\nb"},
        {"preformatted lines", "<pre>\nline one\r\nline  two\n</pre>after", "line one\nline two\nafter"},
        {"references in blocks",
         "<p>Die Fr&ouml;sche sa&szlig;en &uuml;ber dem Teich.</p><p>Les &eacute;lections pr&eacute;sidentielles.</p>",
         "Die Fr\u00f6sche sa\u00dfen \u00fcber dem Teich.\nLes \u00e9lections pr\u00e9sidentielles."},
    };
    expectTexts(cases);
}

TEST(SnippetTest, Previews) {
    struct Case {
        const char* label;
        const char* text;
        // Counted in characters of the result: two "é" pass a limit of 2 though they take four
        // bytes.
        std::size_t limit;
        const char* expected;
    };
    // Quoted lines are skipped and reading goes on, whereas a reply header, an original-message
    // line or an underscore rule ends the preview, so even the unquoted "hidden" after it is lost.
    // The cut may fall inside a word and adds no ellipsis: limit 5 turns "A longer sentence." into
    // "A lon".
    const Case cases[] = {
        {"quoted lines skipped", "> quoted\nA longer sentence.", 5, "A lon"},
        {"stops at a reply header", "On Mon, Ann wrote:\nhidden", 50, ""},
        {"stops at a reply header after text", "Thanks!\n\nOn 2 May 2024, at 10:00, Bob <b@x.org> wrote:\n> hi", 50, "Thanks!"},
        {"stops at an original message", "Ok\r\n-----Original Message-----\r\nFrom: x", 50, "Ok"},
        {"stops at an underscore rule", "Fine\n________________________________________\nFrom: y", 50, "Fine"},
        {"lines joined and blanks collapsed", "Hello \u00A0\u200B there\n\n  general\tKenobi  ", 100,
         "Hello there general Kenobi"},
        {"characters, not bytes", "\u00e9\u00e9\u00e9\u00e9", 2, "\u00e9\u00e9"},
        {"zero limit", "text", 0, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(makeSnippet(c.text, c.limit), c.expected) << c.label;
}

TEST(SnippetTest, StopsReadingLongBodies) {
    std::string body;
    // Each line is 22 characters and a line feed, 230 bytes in all, so the first line alone
    // already passes twice the limit of 10.
    for (int i = 0; i < 10; ++i) body += "line " + std::to_string(i) + " with some words\n";
    // Lines after the running count passes twice the limit are never read.
    EXPECT_EQ(makeSnippet(body, 10), "line 0 wit");
    // With room for everything, the nine inner line feeds become single spaces and the last one is
    // trimmed: 230 - 1 = 229. Size in bytes equals characters here because the body is ASCII.
    EXPECT_EQ(makeSnippet(body, 1000).size(), body.size() - 1);
}

}  // namespace
}  // namespace nimbra
