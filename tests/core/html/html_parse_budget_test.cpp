// A part the parser would take longer or more memory to read than its size allows is read
// up to where the budget runs out: its beginning whole and in order, then a line saying the
// rest is left out; nothing after the cut shows, nothing moves before it. Mail as it is
// written is read whole.
#include <gtest/gtest.h>

#include "html/HTMLParseBudget.h"
#include "html/HTMLText.h"
#include "html/HTMLTree.h"
#include "html/MailMarkup.h"

namespace nimbra {
namespace {

std::string repeated(std::string_view piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

// `piece` with each "#" standing for its number, until the markup holds `size` bytes.
std::string numbered(std::string head, std::string_view piece, std::size_t size) {
    for (int i = 0; head.size() < size; ++i)
        for (const char c : piece)
            if (c == '#') head += std::to_string(i);
            else head += c;
    return head;
}

TEST(HTMLParseBudgetTest, MailAsItIsWrittenIsReadWhole) {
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
        repeated("<div>", 2000) + "deep" + repeated("</div>", 2000),
        repeated("<span>", 2000) + "deep",
        // A report of nested layout tables, every cell's text under formatting.
        repeated("<table><tr><td><font face=Arial><b>", 40) +
            repeated("<p><span style=\"color:red\">A reading of the report's many rows</span></p>\n", 20'000),
        "<img " + repeated("data-x=1 ", 2000) + ">",
    };
    for (const std::string& html : cases) {
        EXPECT_FALSE(HTMLParseBudget::cut(html)) << html.substr(0, 80);
        EXPECT_FALSE(HTMLTree(html).leftOut()) << html.substr(0, 80);
    }
}

// The words of the text, the notice's words apart: each of `prefix` followed by 0, 1, 2...
// in order, then the notice.
void expectBeginningInOrder(const std::string& html, std::string_view prefix) {
    std::string text = htmlToText(html);
    const std::string notice(html::leftOutNotice);
    ASSERT_TRUE(text.ends_with(notice)) << text.substr(text.size() > 200 ? text.size() - 200 : 0);
    text.erase(text.size() - notice.size());
    int next = 0;
    std::size_t at = 0;
    while ((at = text.find(prefix, at)) != std::string::npos) {
        at += prefix.size();
        std::size_t end = at;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
        ASSERT_EQ(text.substr(at, end - at), std::to_string(next)) << "out of order in " << html.substr(0, 40);
        ++next;
    }
    EXPECT_GT(next, 0) << html.substr(0, 40);
}

TEST(HTMLParseBudgetTest, APartTooCostlyToReadShowsItsBeginningInOrder) {
    constexpr std::size_t size = 1024 * 1024;
    const std::string shapes[] = {
        // Each tag deeper than the last.
        numbered("", "<div>w#", size),
        numbered("", "<a><div>w#", size),
        numbered("", "<b id=#>w#", size),
        numbered("<table>", "<div>w#", size),
        // Formatting elements rebuilt in every block: more elements than memory allows.
        numbered("<div>" + numbered("", "<b id=#>", 2400) + "</div>", "<p>w#</p>", size),
    };
    for (const std::string& html : shapes) {
        EXPECT_TRUE(HTMLTree(html).leftOut()) << html.substr(0, 40);
        expectBeginningInOrder(html, "w");
    }
}

// The reader's document says it too, after the beginning it shows.
TEST(HTMLParseBudgetTest, TheReaderSaysTheRestIsLeftOut) {
    const std::string html = numbered("<p>first words</p>", "<div>w#", 1024 * 1024);
    const std::string markup = renderMailMarkup(html, MailMarkupOptions{}).html;
    const std::size_t notice = markup.find(html::leftOutNotice);
    ASSERT_NE(notice, std::string::npos);
    EXPECT_LT(markup.find("first words"), notice);
    EXPECT_EQ(markup.find("<div", notice), std::string::npos) << "nothing read after the notice";
    EXPECT_EQ(renderMailMarkup("<p>short</p>", MailMarkupOptions{}).html.find(html::leftOutNotice), std::string::npos);
}

// Cheap to read but more elements than the tree's memory holds: the part is read again up
// to where the memory ran out.
TEST(HTMLParseBudgetTest, APartPastItsMemoryShowsItsBeginningInOrder) {
    for (const std::string& html : {numbered("", repeated("<p>", 16) + "w#", 4 * 1024 * 1024),
                                    numbered("", repeated("<a>", 16) + "w#", 4 * 1024 * 1024)}) {
        EXPECT_FALSE(HTMLParseBudget::cut(html)) << html.substr(0, 40);
        EXPECT_TRUE(HTMLTree(html).leftOut()) << html.substr(0, 40);
        expectBeginningInOrder(html, "w");
    }
}

TEST(HTMLParseBudgetTest, ATagOfMoreAttributesThanTimeAllowsEndsThePart) {
    std::string tag = "<img src=x";
    for (int i = 0; i < 60'000; ++i) tag += " a" + std::to_string(i);
    const std::string text = htmlToText("<p>before</p>" + tag + "><p>after</p>");
    EXPECT_EQ(text, "before\n" + std::string(html::leftOutNotice));
}

}  // namespace
}  // namespace nimbra
