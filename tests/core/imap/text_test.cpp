#include <gtest/gtest.h>

#include "imap/IMAPText.h"
#include "imap/MailDate.h"

namespace nimbra {
namespace {

TEST(IMAPTextTest, QuoteEscapesOnlyBackslashAndQuote) {
    EXPECT_EQ(IMAPText::quote(""), "\"\"");
    EXPECT_EQ(IMAPText::quote(R"(a"b\c)"), R"("a\"b\\c")");
    EXPECT_EQ(IMAPText::quote("Entwürfe"), "\"Entwürfe\"");
}

TEST(IMAPTextTest, SequenceSet) {
    EXPECT_EQ(IMAPText::sequenceSet({9, 3, 4, 5, 10, 7, 4}), "3:5,7,9:10");
    EXPECT_EQ(IMAPText::sequenceSet({}), "");
    EXPECT_EQ(IMAPText::sequenceSet({1}), "1");
    EXPECT_EQ(IMAPText::sequenceSet({4294967295u, 4294967294u}), "4294967294:4294967295");
}

TEST(IMAPTextTest, DecodeModifiedUTF7) {
    const std::pair<const char*, const char*> rows[] = {
        {"INBOX", "INBOX"},
        {"&-", "&"},
        {"Tom &- Jerry", "Tom & Jerry"},
        {"Entw&APw-rfe", "Entwürfe"},
        {"&ZeVnLIqe-", "日本語"},
        {"a&b", "a&b"},            // no later hyphen: unchanged
        {"x&!!!-y", "x&!!!-y"},    // not Base64: kept as sent
        {"&AGE,-", "&AGE,-"},      // odd byte count is not UTF-16
        {"&2D3eAA-", "\xF0\x9F\x98\x80"},
    };
    for (const auto& [in, out] : rows) EXPECT_EQ(IMAPText::decodeModifiedUTF7(in), out) << in;
}

TEST(IMAPTextTest, EncodeModifiedUTF7RoundTrips) {
    const std::pair<const char*, const char*> rows[] = {
        {"INBOX", "INBOX"}, {"Tom & Jerry", "Tom &- Jerry"}, {"Entwürfe", "Entw&APw-rfe"},
        {"日本語", "&ZeVnLIqe-"}, {"\xF0\x9F\x98\x80", "&2D3eAA-"}, {"a/b~", "a/b~"}};
    for (const auto& [in, out] : rows) {
        EXPECT_EQ(IMAPText::encodeModifiedUTF7(in), out) << in;
        EXPECT_EQ(IMAPText::decodeModifiedUTF7(out), in) << out;
    }
}

struct DateRow {
    const char* text;
    std::optional<double> seconds;
};

TEST(MailDateTest, Rows) {
    const DateRow rows[] = {
        {"Tue, 1 Jul 2003 10:52:37 +0200 (CEST)", 1057049557},
        {"1 Jul 03 10:52 EST", 1057074720},
        {"17-Jul-1996 02:44:25 -0700", 837596665},
        {"2003-07-01T10:52:37Z", std::nullopt},
        {"1 Foo 2003 10:52", std::nullopt},
        {"Thu, 01 Jan 1970 00:00:00 GMT", 0},
        {"(comment) Mon, 2 Feb 98 1:2:3 PDT", 886406523},
        {"2 September 1999 00:00 +0000", 936230400},
        // An impossible day, time or zone is no date, never a made-up one.
        {"31 Feb 2001 00:00", std::nullopt},
        {"29 Feb 1997 00:00", std::nullopt},
        {"29 Feb 2000 00:00 +0000", 951782400},
        {"1 Jan 2000 24:75", std::nullopt},
        {"Sat, 3 Jan 1996 59:10:00 +0000", std::nullopt},
        {"Sat, 3 Jan 1996 23:59:60 +0000", std::nullopt},
        {"Tue, 30 Nov 1999 23:56:33 -3000 (CST)", std::nullopt},
        {"Tue, 30 Nov 1999 23:56:33 +0175", std::nullopt},
        // Month first, the time before the year, 12-hour times and dotted times.
        {"Sat Jan  3 01:05:34 1996", 820631134},
        {"Jan 3 1996 01:05:34 +0000", 820631134},
        {"Sat, Jan 3 1996 01:05:34 GMT", 820631134},
        {"Sat, 3 Jan 1996 01.05.34 +0000", 820631134},
        {"Wednesday, April 03, 2002 5:56 AM", 1017813360},
        {"Wed, 3 Apr 2002 5:56 PM +0000", 1017856560},
        {"Wed, 3 Apr 2002 12:30 AM", 1017793800},
        {"Wed, 3 Apr 2002 13:30 PM", std::nullopt},
        {"Wed, 3 Jan 1996 10:52:37+0200", 820659157},
        {"Sat, 3 Jan 1996 01:05:34 MET DST", 820631134},
        {"1 Jan 2000 10", std::nullopt},         // fewer than two time pieces
        {"x Jan 2000 10:00", std::nullopt},
        // A day name in another language, before its comma.
        {"qui, 14 Nov 2002 11:36:12+0000", 1037273772},
        {"Do, 14 Nov 2002 12:36:12 +0100", 1037273772},
        {"Nov, 14 2002 11:36:12 +0000", 1037273772},
        {"1 Jan 2000 10:00 +01", 946720800},     // too short for an offset: zone 0
        {"1 Jan 2000 10:00 (unclosed", 946720800},
        {"1 Jan 99999999999999999 10:00", std::nullopt},
        {"1 (a(b)c) Jan 2000 10:00", std::nullopt},          // comments do not nest: "c)" is left
        {"1 Jan (x)(y)2000 10:00 () (", 946720800},
    };
    for (const auto& row : rows) {
        const auto date = parseMailDate(row.text);
        if (row.seconds) {
            ASSERT_TRUE(date) << row.text;
            EXPECT_EQ(date->secondsSince1970, *row.seconds) << row.text;
        } else {
            EXPECT_FALSE(date) << row.text;
        }
    }
}

// Comments are removed in one pass; removing them one at a time from the front took about
// two seconds for 400,000 and would take minutes for this many.
TEST(MailDateTest, MillionsOfComments) {
    std::string comments;
    for (int i = 0; i < 4'000'000; ++i) comments += "()";
    const auto date = parseMailDate("Sat, 1 Jan 2000 " + comments + "10:00:00 +0000 " + comments);
    ASSERT_TRUE(date);
    EXPECT_EQ(date->secondsSince1970, 946720800);
    EXPECT_FALSE(parseMailDate(std::string(8'000'000, '(') + "1 Jan 2000 10:00"));
}

}  // namespace
}  // namespace nimbra
