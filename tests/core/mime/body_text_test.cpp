#include <gtest/gtest.h>

#include <span>

#include "mime/BodyText.h"

namespace nimbra {
namespace {

// References are read as a browser reads them in text: every name of the standard table,
// the older names also without ";" (the longest one that fits), numbers with or without ";".
TEST(HTMLEntitiesTest, DecodesAsBrowsersDo) {
    struct Case {
        const char* text;
        const char* expected;
    };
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

struct HTMLCase {
    const char* label;
    const char* html;
    const char* expected;
};

void expectTexts(std::span<const HTMLCase> cases) {
    for (const auto& c : cases) EXPECT_EQ(htmlToText(c.html), c.expected) << c.label;
}

TEST(HTMLToTextTest, Converts) {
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
        {"upper-case breaks and block ends", "a<BR/>b<Br >c</P >d</H2>e</blockquote\n>f", "a\nb\nc\nd\ne\nf"},
        {"a lone opener is text", "1 < 2", "1 < 2"},
        {"empty angles are text", "3 <> 4", "3 <> 4"},
        {"a tag runs to the first closer", "a <b <i>x</i> c", "a x c"},
        {"unterminated comment becomes a tag", "x<!-- y > z", "x z"},
        {"unterminated comment without a closer stays", "x<!-- y", "x<!-- y"},
        {"style without its end is an ordinary tag", "<style>p{}", "p{}"},
        {"longer names are not hidden elements", "<styles>a</styles><headers>b</headers><title-x>c", "abc"},
        {"CSS in a comment inside style", "<style><!-- p { } --></style>text", "text"},
        {"a comment holding a tag", "a<!-- <p> -->b", "ab"},
        {"blank runs of every kind", "a \u00AD\u034F\uFEFF b<br> \u200B <br>c", "a b\n\nc"},
        {"breaks from entities stay", "a&#10;&#10;&#10;&#10;b", "a\n\nb"},
        {"invalid UTF-8 repaired", "<p>caf\xE9</p>", "caf\uFFFD"},
    };
    expectTexts(cases);
}

// A browser starts a new line where a block begins or ends and sets table cells apart;
// inline markup joins what it touches. Every word stays whole and apart from its neighbours.
TEST(HTMLToTextTest, SeparatesWhatABrowserSeparates) {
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
        {"a rule, options and headings", "a<hr>b<select><option>one<option>two</select><H2 class=t>Three</H2>four",
         "a\nb\none\ntwo\nThree\nfour"},
        {"cells left open, header cells, rows", "<table><tr><td>a<td>b<tr><TH>c<th> d </table>after", "a\tb\nc\td\nafter"},
        {"blanks around cells", "<tr> <td> a </td>\n <td>&nbsp;b </td> </tr>", "a\tb"},
        {"an empty cell between", "<td>a</td><td></td><td>b</td>", "a\tb"},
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

// Odd markup as mail carries it: nothing but comments, hidden elements and tags is dropped.
TEST(HTMLToTextTest, ReadsOddMarkupAsBrowsersDo) {
    const HTMLCase cases[] = {
        {"a \">\" inside a quoted attribute", "<a title=\"a > b\" href='x>y' data-x = \"1\">link</a> text", "link text"},
        {"a quote inside an unquoted value", "<a b=it's>one</a> two", "one two"},
        {"an unterminated quote ends at the first closer", "<a title=\"x>never closed", "never closed"},
        {"\"<\" before anything but a letter is text", "1 <2 and 3> 1, a <= b, <$5>", "1 <2 and 3> 1, a <= b, <$5>"},
        {"an unterminated tag is text", "text <b", "text <b"},
        {"declarations and processing instructions", "<!DOCTYPE html><?xml version=\"1.0\"?>ok", "ok"},
        {"an empty end tag and a bogus one", "a</>b</ x>c", "abc"},
        {"short comments", "<!-->x<!--->y<!---->z", "xyz"},
        {"conditional comments", "<!--[if mso]><p>outlook</p><![endif]--><!--[if !mso]><!-->shown<!--<![endif]-->",
         "shown"},
        {"CDATA is text as written", "x <![CDATA[a <b> &amp; c]]> y", "x a <b> &amp; c y"},
        {"script and style with markup inside", "<script>if (a<b) x='</p>'</script><style>p>a{}</style>ok", "ok"},
        {"head and title", "<head><title>Title</title><meta charset=utf-8></head><body>Body</body>", "Body"},
    };
    expectTexts(cases);
}

// Openers without their end are read once each: the former pattern-based reading went
// back to the end of the text from every one of them, taking hours on these sizes.
TEST(HTMLToTextTest, UnterminatedOpenersAtMegabyteSize) {
    auto repeated = [](std::string_view piece, std::size_t bytes) {
        std::string out;
        while (out.size() < bytes) out += piece;
        return out;
    };
    constexpr std::size_t size = 2 * 1024 * 1024;
    for (const char* opener : {"<!--", "<a", "<style", "</p", "<br", "<a b=\"", "<a b='x' c=\"", "<![CDATA["}) {
        std::string html = repeated(opener, size);
        EXPECT_EQ(htmlToText(html), html) << opener;      // nothing closes: all of it is text
        EXPECT_EQ(htmlToText(html + ">"), "") << opener;  // one closer at the end: all one tag
    }
    EXPECT_EQ(htmlToText(repeated("<", size) + ">"), repeated("<", size) + ">");  // "<<" is text
    EXPECT_EQ(htmlToText(repeated("<style>", size)), "");
    EXPECT_EQ(htmlToText(repeated("&", size)), repeated("&", size));
    EXPECT_EQ(htmlToText(repeated("&#", size)), repeated("&#", size));
    EXPECT_EQ(htmlToText("&#" + std::string(size, '9') + ";"), "\uFFFD");
    const std::string notin = repeated("&notin", size);
    EXPECT_EQ(htmlToText(notin), repeated("\u00acin", notin.size() / 6 * 4));
    std::string comments = repeated("<!--x-->a", size);
    EXPECT_EQ(htmlToText(comments), std::string(comments.size() / 9, 'a'));
    EXPECT_EQ(htmlToText(repeated("x\u00A0\n", size)).size(), size / 4 * 2 - 1);
    const std::string cells = repeated("<td>x", size);
    EXPECT_EQ(htmlToText(cells).size(), cells.size() / 5 * 2 - 1);
    EXPECT_EQ(htmlToText(repeated("<pre>\n", size)), "");
}

TEST(SnippetTest, Previews) {
    struct Case {
        const char* label;
        const char* text;
        std::size_t limit;
        const char* expected;
    };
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
    for (int i = 0; i < 10; ++i) body += "line " + std::to_string(i) + " with some words\n";
    // Lines after the running count passes twice the limit are never read.
    EXPECT_EQ(makeSnippet(body, 10), "line 0 wit");
    EXPECT_EQ(makeSnippet(body, 1000).size(), body.size() - 1);
}

}  // namespace
}  // namespace nimbra
