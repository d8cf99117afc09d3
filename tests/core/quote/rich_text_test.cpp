/*
 * Checks the HTML that RichText::html builds from a list of styled runs by comparing strings,
 * without parsing the result. Most expected values are put together from the two opening tags
 * below and wrap(), so a case spells out just what stands inside the outer div. The table tests
 * pass the case's name or link along with the comparison, so a failure tells which row broke.
 */
#include <gtest/gtest.h>

#include "mime/RichText.h"

using nimbra::RichRun;
namespace RichText = nimbra::RichText;

namespace {

// The comparisons are exact, so both opening tags must match the renderer's output character for
// character, inline styles included.
const std::string open = R"(<div style="font-family:-apple-system,Helvetica,Arial,sans-serif;font-size:14px;line-height:1.5">)";
const std::string quote = R"(<blockquote style="margin:0 0 0 8px;padding-left:12px;border-left:2px solid #ccc;color:#555">)";

std::string wrap(const std::string& inner) { return open + inner + "</div>"; }

RichRun plain(std::string text) {
    RichRun run;
    run.text = std::move(text);
    return run;
}

RichRun linked(std::string text, std::string link) {
    RichRun run = plain(std::move(text));
    run.link = std::move(link);
    return run;
}

TEST(RichText, ParagraphsAndLineBreaks) {
    struct Case {
        const char* name;
        std::vector<RichRun> runs;
        std::string inner;
    };
    // A line ends in its own break, the last one too: an empty list still gives one, and "a\r\n"
    // gives two, one for "a" and one for the empty line after it. CR LF counts as a single break.
    // Lines can span runs, so "\nWorld" ends the line that "Hello" began.
    const Case cases[] = {
        {"empty", {}, "<br>"},
        {"two runs, two lines", {plain("Hello"), plain("\nWorld")}, "Hello<br>World<br>"},
        {"trailing break", {plain("a\r\n")}, "a<br><br>"},
        {"empty run vanishes", {plain(""), plain("x")}, "x<br>"},
    };
    for (const auto& c : cases) EXPECT_EQ(RichText::html(c.runs), wrap(c.inner)) << c.name;
}

TEST(RichText, QuotationBlocks) {
    struct Case {
        const char* name;
        std::vector<RichRun> runs;
        std::string inner;
    };
    // One marker at the start of a line and one space after it are dropped, even when they sit in
    // different runs. In ">>  deep" the first marker goes, the second is escaped as text, and the
    // two spaces after it stay visible as a non-breaking and a plain one.
    const Case cases[] = {
        {"consecutive share one block", {plain("> a\n>b\nc")}, quote + "a<br>b<br></blockquote>c<br>"},
        {"plain between two quotes", {plain("> a\nb\n> c")}, quote + "a<br></blockquote>b<br>" + quote + "c<br></blockquote>"},
        {"marker run and space dropped", {plain(">"), plain(" quoted")}, quote + "quoted<br></blockquote>"},
        {"only a marker", {plain(">")}, quote + "<br></blockquote>"},
        {"second marker stays", {plain(">>  deep")}, quote + "&gt;&nbsp; deep<br></blockquote>"},
    };
    for (const auto& c : cases) EXPECT_EQ(RichText::html(c.runs), wrap(c.inner)) << c.name;
}

TEST(RichText, EscapingKeepsSpacesVisible) {
    // Spaces are taken in pairs from the left, each pair becoming a non-breaking and a plain
    // space. Four give two such pairs; three give one pair and a plain space left over. A tab
    // becomes four non-breaking spaces.
    EXPECT_EQ(RichText::html({plain("a   b    c\td \"<&>\"")}),
              wrap("a&nbsp;  b&nbsp; &nbsp; c&nbsp;&nbsp;&nbsp;&nbsp;d &quot;&lt;&amp;&gt;&quot;<br>"));
}

TEST(RichText, StylesNestWithLinkOutermost) {
    RichRun all = linked("x", "https://example.com/?a=1&b=<2>");
    all.bold = all.italic = all.underline = all.strike = true;
    EXPECT_EQ(RichText::html({all}),
              wrap(R"(<a href="https://example.com/?a=1&amp;b=&lt;2&gt;"><s><u><em><strong>x</strong></em></u></s></a><br>)"));
    // With just two styles set, the order stays the same and the unset ones leave no empty tags.
    RichRun boldItalic = plain("y");
    boldItalic.bold = boldItalic.italic = true;
    EXPECT_EQ(RichText::html({boldItalic}), wrap("<em><strong>y</strong></em><br>"));
}

TEST(RichText, QuoteInLinkCannotLeaveTheAttribute) {
    std::string html = RichText::html({linked("t", "https://example.com/\"onclick=\"x")});
    // Both checks are needed: the first shows that no raw quote ends the attribute early, the
    // second that the link was escaped and not simply dropped.
    EXPECT_EQ(html.find("\"onclick"), std::string::npos);
    EXPECT_NE(html.find("&quot;onclick=&quot;x"), std::string::npos);
}

TEST(RichText, OnlyWebAndMailLinksSurvive) {
    struct Case {
        std::string link;
        bool kept;
    };
    const Case cases[] = {
        {"https://example.com", true},  {"HTTP://EXAMPLE.COM/x", true}, {"mailto:ann@example.com", true},
        {"MAILTO:ann@example.com", true}, {"javascript:alert(1)", false}, {"file:///etc/passwd", false},
        {"example.com/page", false},    {"not a link", false},          {"", false},
        {"https://", false},            {"https://example.com/a b", false},
    };
    for (const auto& c : cases) {
        std::string html = RichText::html({linked("t", c.link)});
        EXPECT_EQ(html.find("<a href=") != std::string::npos, c.kept) << c.link;
        // A refused link must cost only the anchor; its text still has to appear.
        if (!c.kept) {
            EXPECT_EQ(html, wrap("t<br>")) << c.link;
        }
    }
}

}  // namespace
