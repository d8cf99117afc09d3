/*
 * Checks the steps that turn header and body bytes into UTF-8: encoded words, charset decoding
 * with its fallbacks, quoted-printable, and headers with parameters. The layers build on each
 * other: encoded words and RFC 2231 parameters first yield bytes, which are then read by their
 * charset, while quoted-printable stops at bytes. Input that can't be decoded is expected back as
 * written or with replacement characters, not as an error.
 */
#include <gtest/gtest.h>

#include "mime/EncodedWords.h"

namespace nimbra {
namespace {

TEST(EncodedWordsTest, Decodes) {
    struct Case {
        const char* label;
        const char* value;
        const char* expected;
    };
    // Blanks between two encoded words disappear, even across charsets, but stay next to plain
    // text. A word left as written counts as plain text, hence the space kept before "d" in the
    // rows with encodings "x" and "qq". Neighbouring words of one charset are joined as bytes
    // before the charset is applied; decoded one by one, the split "é" would be two broken halves.
    // A single base64 character holds six bits, less than a byte, so that word stays as it is.
    const Case cases[] = {
        {"no encoded word", "a ?= b_c", "a ?= b_c"},
        {"Q with underscores", "=?utf-8?q?caf=C3=A9_au_lait?=", "caf\u00e9 au lait"},
        {"Q and charset in capitals", "=?UTF-8?Q?caf=C3=A9_au_lait?=", "caf\u00e9 au lait"},
        // "é" is C3 A9: the first word ends after C3, the second starts with A9.
        {"multi-byte character split across words", "=?UTF-8?B?Y2Fmww==?= \r\n =?UTF-8?B?qSE=?=", "caf\u00e9!"},
        {"different charsets lose the space", "=?ISO-8859-1?Q?caf=E9?= =?UTF-8?Q?_bar?=", "caf\u00e9 bar"},
        {"space before plain text stays", "=?utf-8?q?a?= b", "a b"},
        {"space after plain text stays", "b =?utf-8?q?a?=", "b a"},
        {"unknown encoding left as written", "=?utf-8?x?abc?= and =?utf-8?q?d?=", "=?utf-8?x?abc?= and d"},
        {"two-letter encoding left as written", "=?utf-8?qq?abc?= =?utf-8?q?d?=", "=?utf-8?qq?abc?= d"},
        {"unterminated word leaves the rest", "=?utf-8?q?a?= =?utf-8?q?b c", "a =?utf-8?q?b c"},
        {"language suffix dropped", "=?UTF-8*en?Q?caf=C3=A9?=", "caf\u00e9"},
        {"unknown charset falls back to UTF-8", "=?x-no-such?Q?caf=C3=A9?=", "caf\u00e9"},
        {"unknown charset, Latin bytes", "=?x-no-such?Q?caf=E9?=", "caf\u00e9"},
        {"KOI8-R", "=?koi8-r?B?8NLJ18XU?=", "\u041f\u0440\u0438\u0432\u0435\u0442"},
        {"ISO-2022-JP", "=?ISO-2022-JP?B?GyRCJUYlOSVIGyhC?=", "\u30c6\u30b9\u30c8"},
        // Each word switches back to ASCII at its end and into kanji at its start.
        {"adjacent ISO-2022-JP words", "=?ISO-2022-JP?B?GyRCJUYlOSVIGyhC?=\r\n =?ISO-2022-JP?B?GyRCJEckORsoQg==?=",
         "\u30c6\u30b9\u30c8\u3067\u3059"},
        {"undecodable base64 left as written", "=?utf-8?b?Q?= x", "=?utf-8?b?Q?= x"},
    };
    for (const auto& c : cases) EXPECT_EQ(decodeEncodedWords(c.value), c.expected) << c.label;
}

TEST(TextDecodingTest, FallsBackThroughUTF8AndWindows1252) {
    struct Case {
        std::string bytes;
        // Without a value the overload that takes no label is called, which is a different case
        // from a label nobody knows.
        std::optional<std::string> charset;
        std::string expected;
    };
    // Valid sequences are weighed against broken bytes. "Grüße aus K\xF6ln" has two valid and one
    // broken, so it stays UTF-8 with one U+FFFD; "K\xF6ln und M\xFCnchen \xC3\xA9" has one valid
    // and two broken, so all of it is read as Windows-1252 and C3 A9 becomes "Ã©". Literals are
    // split before "e" because a hex escape takes every hex digit that follows: "\x9Fe" would be
    // one escape.
    const Case cases[] = {
        {"caf\xC3\xA9", std::nullopt, "caf\u00e9"},
        {"caf\xC3\xA9", "UTF-8 ", "caf\u00e9"},
        {"caf\xC3\xA9", "us-ascii", "caf\u00e9"},
        {"\xE9", "utf-8", "\u00e9"},
        {"\x93hi\x94", "utf-8", "\u201chi\u201d"},
        {"\xE9", "ISO-8859-1", "\u00e9"},
        {"\xE9", "no-such-charset", "\u00e9"},
        {"\xC4\xE3\xBA\xC3", "gb2312", "\u4f60\u597d"},
        {"\x80", "windows-1252", "\u20ac"},
        // UTF-8 with one broken byte is UTF-8 with one replacement character.
        {"Gr\xC3\xBC\xC3\x9F" "e aus K\xF6ln", "utf-8", "Gr\u00fc\u00dfe aus K\ufffdln"},
        {"Gr\xC3\xBC\xC3\x9F" "e aus K\xF6ln", std::nullopt, "Gr\u00fc\u00dfe aus K\ufffdln"},
        {"K\xF6ln und M\xFCnchen \xC3\xA9", "utf-8", "K\u00f6ln und M\u00fcnchen \u00c3\u00a9"},
        // A text with a byte its charset cannot read keeps its charset for the rest.
        {"\x93\xFA\x96{\xFF\x83" "e", "shift_jis", "\u65e5\u672c\ufffd\u30c6"},
        {"caf\xC3\xA9", "iso-2022-jp", "caf\u00e9"},
    };
    for (const auto& c : cases) {
        // Both overloads must end in the same text for valid UTF-8, as the first two rows show.
        auto decoded = c.charset ? decodeText(c.bytes, *c.charset) : decodeText(c.bytes);
        EXPECT_EQ(decoded, c.expected) << c.charset.value_or("(none)");
    }
    // A 7-bit charset is no UTF-8 for being ASCII: UTF-7 with one broken shift is UTF-7.
    EXPECT_TRUE(decodeText("+AD4 quoted\r\n+AD4 +1fkWe/w/+PEh", "utf-7").starts_with("> quoted\r\n> "));
}

// Labels that browsers or Python's mail package write, each decoded as those readers do.
TEST(TextDecodingTest, ResolvesTheLabelsOtherReadersKnow) {
    struct Case {
        const char* label;
        // A std::string because UTF-16 text contains zero bytes. Those rows pass the length, since
        // a plain literal would end at the first zero.
        std::string bytes;
        const char* expected;
    };
    // Latin-1 labels are read as Windows-1252, so 0x80 is the euro sign and 0x93 a curly quote
    // rather than control codes. Labels match despite case, underscores or blanks ("iso8859 15").
    // For UTF-16 a byte order mark picks the order and is removed: FF FE is little-endian, FE FF
    // big-endian, and without a mark little-endian is assumed.
    const Case cases[] = {
        {"eucgb2312_cn", "\xD6\xDC\xC4\xA9", "\u5468\u672b"},
        {"GB_2312-80", "\xD6\xDC\xC4\xA9", "\u5468\u672b"},
        // GBK characters under a GB2312 label, as mailers send them.
        {"gb2312", "\x81\x40", "\u4e02"},
        {"big5_tw", "\xB6g\xA5\xBD", "\u9031\u672b"},
        {"ks_c_5601-1987", "\xC1\xD6\xB8\xBB", "\uc8fc\ub9d0"},
        {"euc-kr", "\xC1\xD6\xB8\xBB", "\uc8fc\ub9d0"},
        // NEC special characters live only in the Windows form of Shift_JIS.
        {"shift_jis", "\x87\x40", "\u2460"},
        {"x-sjis", "\x82\xA0", "\u3042"},
        {"csISO2022KR", "\x1B$)C\x0E" "AV8;\x0F", "\uc8fc\ub9d0"},
        {"hz-gb-2312", "~{V\\D)~}", "\u5468\u672b"},
        {"latin_1", "\x93\xE9\x94", "\u201c\u00e9\u201d"},
        {"ISO_8859-1:1987", "\x80", "\u20ac"},
        {"iso8859 15", "\xA4", "\u20ac"},
        {"tis-620", "\xCA\xC7", "\u0e2a\u0e27"},
        {"koi8_u", "\xAD", "\u0491"},
        {"cp866", "\x8F\xE0", "\u041f\u0440"},
        {"mac_roman", "\x8E", "\u00e9"},
        {"utf-16", std::string("\xFF\xFEh\0\xE9\0", 6), "h\u00e9"},
        {"utf-16", std::string("\xFE\xFF\0h\0\xE9", 6), "h\u00e9"},
        {"utf-16", std::string("h\0\xE9\0", 4), "h\u00e9"},
        {"u8", "caf\xC3\xA9", "caf\u00e9"},
        {"ascii", "caf\xC3\xA9", "caf\u00e9"},
        // A label no reader knows keeps the UTF-8 and Windows-1252 readings.
        {"x-unheard-of", "caf\xE9", "caf\u00e9"},
    };
    for (const auto& c : cases) EXPECT_EQ(decodeText(c.bytes, c.label), c.expected) << c.label;
    // The same label must resolve inside an encoded word too: 16 base64 characters give 12 bytes,
    // which are six two-byte characters.
    EXPECT_EQ(decodeEncodedWords("=?eucgb2312_cn?b?1tzEqb7bss2wssXF?="), "\u5468\u672b\u805a\u9910\u5b89\u6392");
}

TEST(QuotedPrintableTest, Decodes) {
    struct Case {
        std::string encoded;
        std::string expected;
    };
    // "=" counts as a soft break before CR LF, before a bare LF or at the very end, but not before
    // a lone CR. "=3D=" shows both uses: the first three characters give "=", the last is a soft
    // break and goes. Anything without two hex digits stays. Unlike in Q encoded words, "_" is an
    // ordinary character here.
    const Case cases[] = {
        {"caf=C3=a9", "caf\xC3\xA9"},
        {"soft=\r\nbreak", "softbreak"},
        {"soft=\nbreak", "softbreak"},
        {"keep =ZZ and =4", "keep =ZZ and =4"},
        {"ends=", "ends"},
        {"trailing  \r\nspaces_", "trailing  \r\nspaces_"},
        {"=3D=", "="},
        {"=\r", "=\r"},
    };
    // Bytes are compared as they come out, as no charset is involved at this step.
    for (const auto& c : cases) EXPECT_EQ(decodeQuotedPrintable(c.encoded), c.expected) << c.encoded;
}

TEST(ParameterizedHeaderTest, Parses) {
    using Params = std::map<std::string, std::string>;
    struct Case {
        const char* label;
        const char* value;
        const char* expectedValue;
        // Keys are expected in lower case. Comparing whole maps also catches a parameter that
        // should not be there.
        Params params;
    };
    // RFC 2231 sections are ordered by number, not by place, and joined as bytes before decoding:
    // "caf%C3" and "%A9.txt" meet as C3 A9, one "é". The charset stands in section 0, and a
    // section without a trailing "*" is taken literally. Among plain parameters the later of a
    // name wins, yet the starred form beats the plain one in either order. In "50%25%2 %zz%" only
    // "%25" is a full escape, giving "50%%2 %zz%".
    const Case cases[] = {
        {"quoted charset kept as written", "TEXT/Plain; Charset=\"UTF-8\"", "text/plain", {{"charset", "UTF-8"}}},
        {"quoted semicolon", "attachment; filename=\"a;b.txt\"", "attachment", {{"filename", "a;b.txt"}}},
        {"escaped quotes", R"(attachment; filename="say \"hi\".txt")", "attachment", {{"filename", "say \"hi\".txt"}}},
        {"second of a name wins, bare piece ignored", "x; a=1; junk; A=2", "x", {{"a", "2"}}},
        {"empty value", "", "", {}},
        {"RFC 2231 charset with empty language", "attachment; filename*=UTF-8''na%C3%AFve%20file.txt", "attachment",
         {{"filename", "na\u00efve file.txt"}}},
        {"RFC 2231 charset with a language", "attachment; filename*=iso-8859-1'fr'caf%E9.txt", "attachment",
         {{"filename", "caf\u00e9.txt"}}},
        {"sections out of order with charset", "attachment; filename*1=\" part two.pdf\"; filename*0*=UTF-8'en'%C3%A9t%C3%A9",
         "attachment", {{"filename", "\u00e9t\u00e9 part two.pdf"}}},
        {"sections of a multi-byte character", "a; name*1*=%A9.txt; name*0*=utf-8''caf%C3", "a",
         {{"name", "caf\u00e9.txt"}}},
        {"a stray quote inside the type", "application%22\"/pdf; name\\\"x.pdf\"\"; name=\"real.pdf\"", "application%22/pdf",
         {{"name", "real.pdf"}}},
        {"a stray quote after the type", "application/pdf\"; name=\"Newsletter.pdf\"", "application/pdf",
         {{"name", "Newsletter.pdf"}}},
        {"a quote never closed runs to the end", "text/plain; charset=\"UTF-8; format=flowed", "text/plain",
         {{"charset", "UTF-8; format=flowed"}}},
        {"RFC 2231 wins over plain, before", "a; filename*=utf-8''new.txt; filename=old.txt", "a", {{"filename", "new.txt"}}},
        {"RFC 2231 wins over plain, after", "a; filename=old.txt; filename*=utf-8''new.txt", "a", {{"filename", "new.txt"}}},
        {"encoded word in a plain value", "a; name=\"=?UTF-8?B?w6l0w6kucGRm?=\"", "a", {{"name", "\u00e9t\u00e9.pdf"}}},
        {"no encoded words in RFC 2231 values", "a; name*=utf-8''=?utf-8?q?x?=", "a", {{"name", "=?utf-8?q?x?="}}},
        {"bad percent escapes stay", "a; name*=utf-8''50%25%2 %zz%", "a", {{"name", "50%%2 %zz%"}}},
    };
    for (const auto& c : cases) {
        auto parsed = parseParameterizedHeader(c.value);
        EXPECT_EQ(parsed.value, c.expectedValue) << c.label;
        EXPECT_EQ(parsed.params, c.params) << c.label;
    }
}

}  // namespace
}  // namespace nimbra
