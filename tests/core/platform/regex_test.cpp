#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/Regex.h"

using nimbra::Regex;

namespace {

TEST(Regex, OffsetsOnNonASCIITextInBothUnits) {
    // "é" is 2 bytes / 1 unit, the emoji 4 bytes / 2 units.
    std::string text = "\xC3\xA9\xF0\x9F\x98\x80 code 123456 ok";
    Regex re(R"(\b(\d{6})\b)");
    auto m = re.firstMatch(text);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->group(1), "123456");
    EXPECT_EQ((*m)[1].begin, 12u);
    EXPECT_EQ((*m)[1].end, 18u);
    EXPECT_EQ((*m)[1].begin16, 9u);
    EXPECT_EQ((*m)[1].end16, 15u);
    EXPECT_EQ(text.substr((*m)[0].begin, (*m)[0].end - (*m)[0].begin), "123456");
}

TEST(Regex, OptionsAndWholeMatch) {
    EXPECT_TRUE(Regex("unsubscribe", Regex::CaseInsensitive).matches("Click to UNSUBSCRIBE"));
    EXPECT_FALSE(Regex("unsubscribe").matches("UNSUBSCRIBE"));
    EXPECT_FALSE(Regex("a.b").matches("a\nb"));
    EXPECT_TRUE(Regex("a.b", Regex::DotAll).matches("a\nb"));
    EXPECT_TRUE(Regex("^b$", Regex::Multiline).matches("a\nb\nc"));
    EXPECT_TRUE(Regex("\\d+").matchesEntirely("123"));
    EXPECT_FALSE(Regex("\\d+").matchesEntirely("123x"));
    // ICU's \s covers Unicode white space such as the no-break space.
    EXPECT_TRUE(Regex("a\\sb").matches("a\xC2\xA0" "b"));
}

TEST(Regex, UnmatchedGroupAndSearchFromOffset) {
    Regex re("(a)|(b)");
    auto m = re.firstMatch("xb");
    ASSERT_TRUE(m);
    EXPECT_FALSE((*m)[1].matched);
    EXPECT_TRUE((*m)[2].matched);
    EXPECT_EQ(m->group(1), "");
    auto later = Regex("\\w+").firstMatch("ab \xC3\xA9t\xC3\xA9", 3);
    ASSERT_TRUE(later);
    EXPECT_EQ(later->group(0), "\xC3\xA9t\xC3\xA9");
    EXPECT_FALSE(Regex("x").firstMatch("abc", 99));
}

TEST(Regex, AllMatchesAndReplacement) {
    Regex re("\\d+");
    auto all = re.allMatches("1 \xE2\x82\xAC 22 333");
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[2].group(0), "333");
    EXPECT_EQ(all[2][0].begin16, 7u);
    EXPECT_EQ(Regex("(\\w+)@(\\w+)").replaceAll("me@host and you@there", "$2 at \\$"), "host at $ and there at $");
    EXPECT_EQ(re.replaceAll("a1\xC3\xA9" "22", [](const nimbra::RegexMatch& m) { return "<" + m.group(0) + ">"; }),
              "a<1>\xC3\xA9<22>");
    // Empty matches advance instead of looping.
    EXPECT_EQ(Regex("x*").allMatches("ab").size(), 3u);
}

TEST(Regex, BadPatternThrowsAndInvalidTextIsSearched) {
    EXPECT_THROW(Regex("(unclosed"), std::invalid_argument);
    auto m = Regex("b").firstMatch("a\xFF" "b");
    ASSERT_TRUE(m);
    EXPECT_EQ((*m)[0].begin, 2u);
    // Whether there is a match reads the text as every other search does: a bad byte as
    // U+FFFD, a character beyond the basic plane as one character, a cut one as U+FFFD.
    EXPECT_TRUE(Regex("^a\\x{FFFD}b$").matches("a\xFF" "b"));
    EXPECT_TRUE(Regex("^.b$").matchesEntirely("\xF0\x9F\x98\x80" "b"));
    EXPECT_TRUE(Regex("^\\x{FFFD}$").matchesEntirely("\xF0\x9F\x98"));
    EXPECT_TRUE(Regex("").matches(""));
}

}  // namespace
