/*
 * Pins the behaviour of the text helpers: counting, cutting, trimming, case mapping, UTF-8
 * checking and repair, conversion, splitting and byte counts. Non-ASCII input is mostly spelled as
 * UTF-8 bytes in hex escapes, so the bytes under test are plain to see. The counting table runs as
 * a parameterized suite, the rest as single tests. The tests share no state and can run in any
 * order.
 */
#include <gtest/gtest.h>

#include "platform/Text.h"

namespace text = nimbra::text;

namespace {

// The table fills this by position, so the two expected counts must stay in this order: characters
// as a reader sees them, then UTF-16 units.
struct CountCase {
    const char* name;
    std::string text;
    std::size_t graphemes;
    std::size_t utf16;
};

class TextCounts : public testing::TestWithParam<CountCase> {};

TEST_P(TextCounts, GraphemesAndUTF16Units) {
    const auto& c = GetParam();
    EXPECT_EQ(text::graphemeCount(c.text), c.graphemes);
    EXPECT_EQ(text::utf16Count(c.text), c.utf16);
}

// The last argument names each case after its row; GoogleTest needs these names unique and made of
// letters, digits and underscores. In "a\xFF" "b" the literal is split because a hex escape would
// otherwise swallow the b.
INSTANTIATE_TEST_SUITE_P(
    Table, TextCounts,
    testing::Values(CountCase{"empty", "", 0, 0}, CountCase{"ascii", "abc", 3, 3},
                    CountCase{"crlf_is_one", "a\r\nb", 3, 4},
                    CountCase{"combining_accent", "e\xCC\x81", 1, 2},
                    CountCase{"astral_emoji", "\xF0\x9F\x98\x80", 1, 2},
                    // woman, ZWJ, laptop: one character, five UTF-16 units
                    CountCase{"emoji_zwj", "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB", 1, 5},
                    CountCase{"flag", "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA", 1, 4},
                    CountCase{"invalid_byte_counts_once", "a\xFF" "b", 3, 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Text, PrefixesNeverSplitCharacters) {
    std::string family = "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB";
    // The limit counts characters, not bytes: a, b and the eleven-byte joined emoji make three.
    EXPECT_EQ(text::prefixGraphemes("ab" + family + "cd", 3), "ab" + family);
    EXPECT_EQ(text::prefixGraphemes("a\r\nb", 2), "a\r\n");
    EXPECT_EQ(text::prefixGraphemes("abc", 10), "abc");
    EXPECT_EQ(text::prefixGraphemes("abc", 0), "");
    // The surrogate pair of U+1F600 needs two units; one unit is not enough for it.
    EXPECT_EQ(text::prefixUTF16("a\xF0\x9F\x98\x80" "b", 2), "a");
    EXPECT_EQ(text::prefixUTF16("a\xF0\x9F\x98\x80" "b", 3), "a\xF0\x9F\x98\x80");
}

struct TrimCase {
    std::string input;
    std::string trimmed;
    std::string trimmedAll;
};

// Trimming spaces stops at the first line break, so the tab behind "\r\n" stays in the first
// result and goes in the second.
TEST(Text, TrimmedKeepsLineBreaksTrimmedWithNewlinesDoesNot) {
    const TrimCase cases[] = {
        {"  a b \t", "a b", "a b"},
        {"\n a \n", "\n a \n", "a"},
        {"\xC2\xA0x\xE2\x80\x83", "x", "x"},           // no-break space, em space
        {"\r\n\tx\r\n", "\r\n\tx\r\n", "x"},
        {"\xE2\x80\xA8y", "\xE2\x80\xA8y", "y"},      // line separator is not horizontal
        {"   ", "", ""},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text::trimmed(c.input), c.trimmed) << c.input;
        EXPECT_EQ(text::trimmedWhitespaceAndNewlines(c.input), c.trimmedAll) << c.input;
    }
}

TEST(Text, CaseMapping) {
    EXPECT_EQ(text::lowercased("\xC3\x89T\xC3\x89"), "\xC3\xA9t\xC3\xA9");
    // One character may become two, so the result must not be assumed to have the input's
    // character count.
    EXPECT_EQ(text::uppercased("stra\xC3\x9F" "e"), "STRASSE");
    EXPECT_EQ(text::asciiLower("\xC3\x89" "Ab"), "\xC3\x89" "ab");
    EXPECT_TRUE(text::equalsIgnoreCaseASCII("Content-Type", "content-TYPE"));
    EXPECT_TRUE(text::startsWithIgnoreCaseASCII("X-Mailer: a", "x-mailer"));
    // A text shorter than the prefix is a plain mismatch.
    EXPECT_FALSE(text::startsWithIgnoreCaseASCII("X", "x-mailer"));
    // Lowercasing alone would not match here: the sharp s must also compare equal to "ss".
    EXPECT_TRUE(text::containsIgnoreCase("Gr\xC3\x9C\xC3\x9F" "E aus", "gr\xC3\xBCss"));
    EXPECT_FALSE(text::containsIgnoreCase("abc", "abd"));
}

TEST(Text, UTF8ValidationAndRepair) {
    EXPECT_TRUE(text::isValidUTF8("h\xC3\xA9llo"));
    EXPECT_FALSE(text::isValidUTF8("\xC3"));
    EXPECT_FALSE(text::isValidUTF8("\xED\xA0\x80"));  // an encoded surrogate
    EXPECT_FALSE(text::isValidUTF8("\xC0\xAF"));      // overlong
    EXPECT_EQ(text::repairUTF8("a\xE9z"), "a\xEF\xBF\xBDz");
    EXPECT_EQ(text::repairUTF8("ok"), "ok");
}

TEST(Text, UTFConversionsRoundTrip) {
    std::string s = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
    // The first three characters take one unit each and the emoji two, which makes five.
    EXPECT_EQ(text::toUTF16(s).size(), 5u);
    EXPECT_EQ(text::fromUTF16(text::toUTF16(s)), s);
    EXPECT_EQ(text::fromUTF32(text::toUTF32(s)), s);
    EXPECT_EQ(text::fromUTF16(std::u16string(1, u'\xD800')), "\xEF\xBF\xBD");
}

TEST(Text, SplitJoinReplace) {
    using V = std::vector<std::string>;
    EXPECT_EQ(text::split("a,,b,", ","), (V{"a", "", "b", ""}));
    // Empty input gives one empty piece, not an empty list.
    EXPECT_EQ(text::split("", ","), (V{""}));
    EXPECT_EQ(text::split("a\r\nb", "\r\n"), (V{"a", "b"}));
    EXPECT_EQ(text::join({"a", "b", "c"}, ", "), "a, b, c");
    // The "a" inside each replacement is not replaced again.
    EXPECT_EQ(text::replaceAll("aaa", "a", "ab"), "ababab");
    EXPECT_EQ(text::replaceAll("abc", "", "x"), "abc");
    EXPECT_EQ(text::replacingControls("a\r\nb\x7f"), "a  b ");
}

}  // namespace

// Units are decimal. Rounding can move a value up a unit: 999,500 would round to 1000 KB and so
// reads "1 MB".
TEST(Text, ByteCountsAsAFileBrowserWritesThem) {
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "0 bytes"},        {1, "1 byte"},          {999, "999 bytes"},     {1000, "1 KB"},
        {1499, "1 KB"},        {999'499, "999 KB"},    {999'500, "1 MB"},      {1'260'000, "1.3 MB"},
        {52'428'800, "52.4 MB"}, {64'500'000, "64.5 MB"}, {100'000'000, "100 MB"}, {2'000'000'000, "2 GB"},
    };
    // The loop's "text" hides the namespace alias, yet text::byteCount still resolves, because a
    // name before "::" is looked up among namespaces and types, not variables.
    for (const auto& [bytes, text] : cases) EXPECT_EQ(text::byteCount(bytes), text) << bytes;
}
