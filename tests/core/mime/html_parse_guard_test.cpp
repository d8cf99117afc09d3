// The markup weighed before the HTML5 parser reads it: mail as it is written comes back
// untouched; nesting deeper than browsers build and tags of thousands of attributes are
// left out, every word staying in the text.
#include <gtest/gtest.h>

#include "mime/BodyText.h"
#include "mime/HTMLParseGuard.h"

namespace nimbra {
namespace {

std::string repeated(std::string_view piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

TEST(HTMLParseGuardTest, MailAsItIsWrittenComesBackUntouched) {
    // HTML lets a new p, li, dd, option or heading end the one still open, so thousands of
    // unclosed tags are siblings and not depth. Counting start tags without these rules would
    // wrongly flag them. The last two rows do nest, 400 deep, and have to pass as well.
    const std::string cases[] = {
        "<html><head><style>p{}</style></head><body><table><tr><td><p>x</p></td></tr></table></body></html>",
        repeated("<p>paragraph left open", 3000),
        repeated("<li>item left open", 3000),
        repeated("<table><tr><td>a<td>b</table>", 1000),
        repeated("<div><b>bold</b> <i>it</i> <font color=red>red</font></div>", 2000),
        repeated("<tr><td>stray cells outside a table", 2000),
        repeated("<dd>definition<dt>term", 2000),
        repeated("<h1>one<h2>two", 2000),
        repeated("<a href=x>link <a href=y>another", 2000),
        repeated("<svg><g><circle r=1 /></g></svg>", 1000),
        repeated("<select><option>a<option>b</select>", 1000),
        repeated("<div>", 400) + "deep" + repeated("</div>", 400),
        repeated("<span>", 400) + "deep",
    };
    // An empty result means the markup can be used as it is. The message is cut to 80 characters
    // because some inputs run to many thousands.
    for (const std::string& html : cases)
        EXPECT_FALSE(HTMLParseGuard::guarded(html, HTMLParseGuard::Mode::ordinary)) << html.substr(0, 80);
}

TEST(HTMLParseGuardTest, NestingDeeperThanBrowsersBuildKeepsEveryWord) {
    // Each shape gets past the rules that end open elements: a section inside an li, for instance,
    // keeps the next li from closing the outer one.
    const char* shapes[] = {"<div>w", "<b>w", "<span>w", "<li><section>w", "<table><tr><td>w", "<a><div>w",
                            "<svg><g>w", "<b id=#>w", "<font face=x>w", "<math><mrow>w", "<option>w<optgroup>"};
    for (std::string shape : shapes) {
        std::string html;
        for (int i = 0; i < 3000; ++i) {
            std::string piece = shape;
            // HTML keeps at most three identical formatting elements on its list of active ones,
            // so each b gets its own id to count separately.
            if (const auto hash = piece.find('#'); hash != std::string::npos) piece.replace(hash, 1, std::to_string(i));
            html += piece;
        }
        EXPECT_TRUE(HTMLParseGuard::guarded(html, HTMLParseGuard::Mode::ordinary)) << shape;
        const std::string text = htmlToText(html);
        std::size_t words = 0;
        // Every piece has one "w" as text. The one in the tag name mrow must not show, so leaked
        // markup would push the count over 3000.
        for (std::size_t at = text.find('w'); at != std::string::npos; at = text.find('w', at + 1)) ++words;
        // Comes after the guard check and the conversion, so the drawing still goes through both
        // and only the count is skipped.
        if (std::string_view(shape).starts_with("<svg")) continue;  // a drawing shows no text of its own
        EXPECT_EQ(words, 3000u) << shape;
    }
}

TEST(HTMLParseGuardTest, ATagOfMoreAttributesThanMailWritesIsLeftOut) {
    std::string tag = "<img src=\"https://a.example/x.png\"";
    // Twice the limit, each name different, because HTML parsers drop an attribute whose name
    // repeats.
    for (int i = 0; i < 2 * int(HTMLParseGuard::mostAttributes); ++i) tag += " a" + std::to_string(i);
    const auto guarded = HTMLParseGuard::guarded("before " + tag + "> after", HTMLParseGuard::Mode::ordinary);
    ASSERT_TRUE(guarded);
    // The whole tag goes, and both spaces around it stay: the guard leaves collapsing blanks to
    // the text conversion.
    EXPECT_EQ(*guarded, "before  after");
}

TEST(HTMLParseGuardTest, FormattingCanBeLeftOutWhole) {
    // Links count as formatting in this mode, while the paragraph, which shapes lines, remains.
    EXPECT_EQ(HTMLParseGuard::guarded("<p><b>bold</b> <font color=red>red <a href=x>link</a></font></p>",
                                      HTMLParseGuard::Mode::withoutFormatting),
              "<p>bold red link</p>");
}

}  // namespace
}  // namespace nimbra
