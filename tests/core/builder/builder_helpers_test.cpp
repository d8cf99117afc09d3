/*
 * Tests the text helpers that a message is put together from, each on its own: header encoding,
 * address formatting, dates, the simple HTML version, quoted-printable and header folding. Tables
 * fix the exact output for short inputs. For long inputs the tests check properties instead,
 * namely line lengths, where a break may fall, and that decoding or unfolding gives the input
 * back. Encoding and folding are separate steps, so a long value may leave the first one unfolded
 * and still be correct.
 */
#include <gtest/gtest.h>

#include "TimeZoneGuard.h"
#include "mime/EncodedWords.h"
#include "mime/MessageBuilder.h"
#include "platform/Text.h"

using namespace nimbra;
namespace mb = nimbra::MessageBuilder;

namespace {

// Splits at CR LF only, so a stray LF would stay inside a line and show up in the length and
// prefix checks.
std::vector<std::string> lines(const std::string& s) { return text::split(s, "\r\n"); }

}  // namespace

TEST(EncodeHeader, Table) {
    struct Case { std::string in; std::string out; };
    // Every control character becomes one blank, so CR LF turns into two. Pure ASCII stays
    // readable, and a single non-ASCII letter puts the whole value into an encoded word.
    const Case cases[] = {
        {"", ""},
        {"Hello, world", "Hello, world"},
        {"line\r\nbreak", "line  break"},
        {"a\rb\nc", "a b c"},
        {std::string("nul\0byte", 8), "nul byte"},
        {"tab\there\x7f", "tab here "},
        {"é", "=?UTF-8?B?w6k=?="},
        {"Grüße\r\n", "=?UTF-8?B?R3LDvMOfZSAg?="},
    };
    for (const auto& c : cases) EXPECT_EQ(mb::encodeHeader(c.in), c.out) << text::replaceAll(c.in, "\r\n", "\\r\\n");
    const std::string longASCII(200, 'x');
    EXPECT_EQ(mb::encodeHeader(longASCII), longASCII);  // folding is the header's job, not the value's
}

TEST(EncodeHeader, LongNonASCIIValuesBecomeShortWordsOfWholeCharacters) {
    // "e" with a combining acute accent is one character of three bytes: chunks never split it.
    std::string value;
    // A word of 68 characters has 12 of frame and 56 of Base64, which is 42 bytes or 14 of these
    // characters. The 120 bytes here plus the text below therefore need at least three words.
    for (int i = 0; i < 40; ++i) value += "e\xCC\x81";
    value += " 日本語のテキスト 👩‍👩‍👧‍👦";
    auto encoded = mb::encodeHeader(value);
    auto words = lines(encoded);
    ASSERT_GT(words.size(), 2u);
    std::string decodedConcatenation;
    for (std::size_t i = 0; i < words.size(); ++i) {
        std::string_view w = words[i];
        // The blank at the start of a later line marks the continuation and is no part of the
        // encoded word.
        if (i > 0) {
            ASSERT_TRUE(w.starts_with(' '));
            w.remove_prefix(1);
        }
        EXPECT_TRUE(w.starts_with("=?UTF-8?B?")) << w;
        EXPECT_TRUE(w.ends_with("?=")) << w;
        EXPECT_LE(w.size(), 68u);
        // Each word is decoded alone, because a reader may do so: a character cut in two would
        // give invalid UTF-8 on both sides.
        auto part = decodeEncodedWords(w);
        EXPECT_TRUE(text::isValidUTF8(part));
        // Every word starts on a character boundary: no word opens with a combining mark.
        EXPECT_FALSE(part.starts_with("\xCC\x81")) << i;
        decodedConcatenation += part;
    }
    EXPECT_EQ(decodedConcatenation, value);
    // Decoding the whole must drop the line breaks and blanks between neighbouring words, or the
    // text would gain blanks it never had.
    EXPECT_EQ(decodeEncodedWords(encoded), value);
}

TEST(EncodeHeader, UnbreakableASCIIRunsAreEncodedToStayFoldable) {
    // A run of 200 is left alone in the table above, but 2000 characters without a blank would
    // pass the 998 limit with no place to fold.
    const std::string run(2000, 'a');
    auto encoded = mb::encodeHeader(run);
    EXPECT_TRUE(encoded.starts_with("=?UTF-8?B?"));
    // 68 for the word and one for the leading blank of a continuation.
    for (const auto& line : lines(encoded)) EXPECT_LE(line.size(), 69u);
    EXPECT_EQ(decodeEncodedWords(encoded), run);
}

TEST(Format, Table) {
    struct Case { Address a; std::string out; };
    // A comma, dot, colon or quote puts the name in quotes, with quotes and backslashes escaped. A
    // name with non-ASCII letters is encoded instead and gets no quotes, even with a comma in it.
    // Without a name the address stands bare, without angle brackets.
    const Case cases[] = {
        {{"", "a@x.org"}, "a@x.org"},
        {{"Ann Lee", "a@x.org"}, "Ann Lee <a@x.org>"},
        {{"Doe, John", "j@x.org"}, "\"Doe, John\" <j@x.org>"},
        {{"J. Doe", "j@x.org"}, "\"J. Doe\" <j@x.org>"},
        {{"Say \"hi\" \\ bye", "j@x.org"}, "\"Say \\\"hi\\\" \\\\ bye\" <j@x.org>"},
        {{"José", "j@x.org"}, "=?UTF-8?B?Sm9zw6k=?= <j@x.org>"},
        {{"José, Jr.", "j@x.org"}, "=?UTF-8?B?Sm9zw6ksIEpyLg==?= <j@x.org>"},
        {{"Evil\r\nBcc: victim@x.org", "e@x.org"}, "\"Evil  Bcc: victim@x.org\" <e@x.org>"},
        {{"Plain\r\nName", "e@x.org"}, "Plain  Name <e@x.org>"},
    };
    for (const auto& c : cases) EXPECT_EQ(mb::format(c.a), c.out) << c.a.name;
}

TEST(Rfc5322Date, FormatsInTheMachineZoneWithEnglishNames) {
    struct Case { const char* zone; double seconds; const char* out; };
    // The fraction is cut off and not rounded: 1748934307.9 still shows second 07. The other zones
    // cover half-hour offsets on both sides of UTC and a moment that is still 2024 locally, one
    // second before the year ends in UTC.
    const Case cases[] = {
        // Tuesday 3 June 2025, 07:05:07 UTC.
        {"Europe/Berlin", 1748934307, "Tue, 3 Jun 2025 09:05:07 +0200"},
        {"UTC", 1748934307.9, "Tue, 3 Jun 2025 07:05:07 +0000"},
        {"America/St_Johns", 1736938800, "Wed, 15 Jan 2025 07:30:00 -0330"},
        {"Asia/Kolkata", 1736938800, "Wed, 15 Jan 2025 16:30:00 +0530"},
        {"America/Los_Angeles", 1735689599, "Tue, 31 Dec 2024 15:59:59 -0800"},
    };
    for (const auto& c : cases) {
        // Lives for one round of the loop, so the zone is set before the date is formatted and
        // restored before the next case.
        TimeZoneGuard zone(c.zone);
        EXPECT_EQ(mb::rfc5322Date(Date{c.seconds}), c.out) << c.zone;
    }
}

TEST(SimpleHTML, Table) {
    const std::string open =
        "<div style=\"font-family:-apple-system,Helvetica,Arial,sans-serif;font-size:14px;line-height:1.5\">";
    const std::string bq =
        "<blockquote style=\"margin:0 0 0 8px;padding-left:12px;border-left:2px solid #ccc;color:#555\">";
    struct Case { const char* in; std::string out; };
    // Each line gets its own <br>, also the empty one after a final line break, so "two\n" ends in
    // two. Neighbouring lines starting with ">" share one blockquote and lose one ">" and the
    // blanks after it; a second ">" stays as escaped text.
    const Case cases[] = {
        {"", open + "<br></div>"},
        {"a & b <c> \"d\"", open + "a &amp; b &lt;c&gt; \"d\"<br></div>"},
        {"one\r\ntwo\n", open + "one<br>two<br><br></div>"},
        {"hi\n> quoted\n>   more\nbye", open + "hi<br>" + bq + "quoted<br>more<br></blockquote>bye<br></div>"},
        {">> deep\n> x", open + bq + "&gt; deep<br>x<br></blockquote></div>"},
        {"> last", open + bq + "last<br></blockquote></div>"},
    };
    for (const auto& c : cases) EXPECT_EQ(mb::simpleHTML(c.in), c.out) << c.in;
    // Text that already looks like an entity is escaped again so that it shows as typed, and
    // quotes are left alone.
    EXPECT_EQ(mb::escapeHTML("&lt;'\""), "&amp;lt;'\"");
}

TEST(QuotedPrintable, Table) {
    struct Case { std::string in; std::string out; };
    // Blanks and tabs are encoded only at the end of a line, where mail servers may strip them. A
    // lone CR, a lone LF and CR LF all become one CR LF.
    const Case cases[] = {
        {"a=b", "a=3Db"},
        {"end ", "end=20"},
        {"tab\there", "tab\there"},
        {"tab\t", "tab=09"},
        {"é", "=C3=A9"},
        {"a\rb\nc\r\nd", "a\r\nb\r\nc\r\nd"},
        {"ends\n", "ends\r\n"},
        {std::string("\0\x7f", 2), "=00=7F"},
    };
    for (const auto& c : cases) EXPECT_EQ(mb::quotedPrintable(c.in), c.out);
}

TEST(QuotedPrintable, LongLinesGetSoftBreaksWithinSeventySixCharacters) {
    std::string line;
    // 34 of the 100 characters are "é" at six encoded characters each, which makes 270 with the
    // rest. That needs at least four lines and the 200 of "y" three more.
    for (int i = 0; i < 100; ++i) line += i % 3 ? "x" : "é";
    auto encoded = mb::quotedPrintable(line + "\n" + std::string(200, 'y'));
    auto out = lines(encoded);
    EXPECT_GT(out.size(), 4u);
    for (const auto& l : out) EXPECT_LE(l.size(), 76u) << l;
    // The line break comes back as CR LF because encoding has normalised it.
    EXPECT_EQ(decodeQuotedPrintable(encoded), line + "\r\n" + std::string(200, 'y'));
}

TEST(FoldHeader, FoldsLongLinesAtWhiteSpaceOnly) {
    std::string words;
    for (int i = 0; i < 40; ++i) words += "word" + std::to_string(i) + " ";
    words += "end";
    const std::string field = "Subject: " + words;
    auto folded = mb::foldHeader(field);
    auto out = lines(folded);
    EXPECT_GT(out.size(), 3u);
    // The blank after the colon is not used as a fold, although it is one: the field name keeps
    // its first word.
    EXPECT_TRUE(out[0].starts_with("Subject: word0"));
    for (std::size_t i = 0; i < out.size(); ++i) {
        EXPECT_LE(out[i].size(), 78u) << out[i];
        if (i > 0) {
            EXPECT_TRUE(out[i].starts_with(' '));
        }
        EXPECT_NE(out[i].find_first_not_of(' '), std::string::npos) << "blank line " << i;
    }
    EXPECT_EQ(text::replaceAll(folded, "\r\n", ""), field);  // unfolding gives the value back
}

TEST(FoldHeader, LeavesWhatCannotOrNeedNotBeFolded) {
    const std::string shortField = "Subject: short";
    EXPECT_EQ(mb::foldHeader(shortField), shortField);
    const std::string noSpace = "Subject: " + std::string(300, 'z');
    EXPECT_EQ(mb::foldHeader(noSpace), noSpace);
    const std::string trailingBlanks = "Subject: " + std::string(100, 'z') + std::string(50, ' ');
    EXPECT_EQ(mb::foldHeader(trailingBlanks), trailingBlanks);  // no blank-only continuation
    // A long first word is never split from the field name, and folds after it.
    const std::string longFirst = "Subject: " + std::string(90, 'q') + " tail";
    // The first line has 99 characters, over the preferred 78, because the next blank is the
    // earliest place to break.
    EXPECT_EQ(mb::foldHeader(longFirst), "Subject: " + std::string(90, 'q') + "\r\n tail");
    // Existing continuation lines are kept and folded on their own.
    std::string words;
    for (int i = 0; i < 40; ++i) words += "word" + std::to_string(i) + " ";
    const std::string list = "To: a@x.org,\r\n " + words;
    auto folded = mb::foldHeader(list);
    EXPECT_TRUE(folded.starts_with("To: a@x.org,\r\n word0"));
    // Both sides are unfolded, since the input already had a line break of its own.
    EXPECT_EQ(text::replaceAll(folded, "\r\n", ""), text::replaceAll(list, "\r\n", ""));
}
