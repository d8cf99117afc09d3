/*
 * Checks the Base64 and quoted-printable encoders and the three Base64 decoders, which differ in
 * what they accept. The tolerant one skips foreign characters, the strict one refuses them along
 * with missing padding, and the URL one takes its own alphabet with or without padding.
 */
#include <gtest/gtest.h>

#include "platform/Base64.h"
#include "platform/QuotedPrintable.h"

namespace base64 = nimbra::base64;

namespace {

TEST(Base64, EncodesWithPaddingAndLines) {
    EXPECT_EQ(base64::encode(""), "");
    EXPECT_EQ(base64::encode("f"), "Zg==");
    EXPECT_EQ(base64::encode("fo"), "Zm8=");
    EXPECT_EQ(base64::encode("foo"), "Zm9v");
    // 60 bytes encode to 80 characters, so a break follows the 76th; 57 bytes give exactly 76 and
    // get no trailing break.
    EXPECT_EQ(base64::encode(std::string(60, 'a'), 76).find("\r\n"), 76u);
    EXPECT_EQ(base64::encode(std::string(57, 'a'), 76).find("\r\n"), std::string::npos);
    // In the standard alphabet these bytes are "+/8="; the URL form swaps both symbols and drops
    // the padding.
    EXPECT_EQ(base64::encodeURL("\xFB\xFF"), "-_8");
}

TEST(Base64, TolerantDecoderSkipsJunk) {
    struct Case {
        std::string text;
        std::optional<std::string> bytes;
    };
    const Case cases[] = {
        {"Zm9v", "foo"},
        {"Zm9v\r\nYmFy", "foobar"},
        {" Z m 9 v ! * ", "foo"},
        {"Zg==", "f"},
        {"Zg", "f"},                        // missing padding is tolerated
        {"Zg==junkafterpadding", "f"},      // decoding stops at padding
        {"Zm9vY", std::nullopt},            // one dangling character cannot form a byte
        {"", ""},
        {"\xC3\xA9Zm9v", "foo"},
    };
    for (const auto& c : cases) EXPECT_EQ(base64::decode(c.text), c.bytes) << c.text;
}

TEST(Base64, StrictAndURLDecoders) {
    EXPECT_EQ(base64::decodeStrict("Zm9vYg=="), "foob");
    EXPECT_EQ(base64::decodeStrict("Zm9vYg"), std::nullopt);
    EXPECT_EQ(base64::decodeStrict("Zm9v\r\n"), std::nullopt);
    EXPECT_EQ(base64::decodeStrict("Zm9v===="), std::nullopt);
    EXPECT_EQ(base64::decodeStrict("Zg=a"), std::nullopt);
    EXPECT_EQ(base64::decodeURL("-_8"), "\xFB\xFF");
    EXPECT_EQ(base64::decodeURL("-_8="), "\xFB\xFF");
    EXPECT_EQ(base64::decodeURL("+/8="), std::nullopt);
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    // The first line of 76 characters is 19 groups of four, which decode to 19 * 3 = 57 bytes. It
    // is cut before the line break, which the strict decoder would refuse.
    EXPECT_EQ(base64::decodeStrict(base64::encode(all, 76).substr(0, 76)).value_or("").size(), 57u);
    EXPECT_EQ(base64::decode(base64::encode(all, 76)), all);
    EXPECT_EQ(base64::decodeURL(base64::encodeURL(all)), all);
}

TEST(QuotedPrintable, EncodesPerLine) {
    struct Case {
        std::string input;
        std::string encoded;
    };
    // A lone CR, a lone LF and a CRLF each become one CRLF. A space or tab is escaped only at the
    // end of a line.
    const Case cases[] = {
        {"a=b", "a=3Db"},
        {"end ", "end=20"},
        {"a\tb", "a\tb"},
        {"tab\t\r\nx", "tab=09\r\nx"},
        {"\xC3\xA9", "=C3=A9"},
        {"a\rb\nc\r\nd", "a\r\nb\r\nc\r\nd"},
        {"x\n", "x\r\n"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(nimbra::qp::encode(c.input), c.encoded) << c.input;
}

TEST(QuotedPrintable, SoftBreaksKeepLinesShortAndEscapesWhole) {
    std::string encoded = nimbra::qp::encode(std::string(200, 'x'));
    std::size_t start = 0, lines = 0;
    // Visits each line that ends in a break. 200 characters split into 75, 75 and 50, so two lines
    // end with the soft-break "=" and the last has no break.
    for (std::size_t end; (end = encoded.find("\r\n", start)) != std::string::npos; start = end + 2, ++lines) {
        EXPECT_LE(end - start, 76u);
        EXPECT_EQ(encoded[end - 1], '=');
    }
    EXPECT_EQ(lines, 2u);
    EXPECT_EQ(encoded.substr(0, 76), std::string(75, 'x') + "=");
    // 74 literals then an escape that would pass 75: the escape moves to the next line.
    EXPECT_EQ(nimbra::qp::encode(std::string(74, 'x') + "="), std::string(74, 'x') + "=\r\n=3D");
}

}  // namespace
