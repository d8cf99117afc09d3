/*
 * Checks conversion between UTF-8 and named character sets. The named conversions return nullopt
 * for an unknown name or for text they cannot convert, while the two single-byte helpers return a
 * plain string for whatever bytes they get. Expected text is spelled as raw bytes, so the results
 * do not depend on the encoding of the source.
 */
#include <gtest/gtest.h>

#include "platform/Charset.h"

namespace charset = nimbra::charset;

namespace {

struct DecodeCase {
    const char* charset;
    std::string bytes;
    std::optional<std::string> utf8;
};

TEST(Charset, DecodesByIANANameAndAlias) {
    // Names match whatever their case and surrounding spaces. The UTF-16 row passes its length
    // because it starts with a zero byte; its surrogate pair D83D DE00 must join into the single
    // character U+1F600, four bytes in UTF-8.
    const DecodeCase cases[] = {
        {"ISO-8859-1", "caf\xE9", "caf\xC3\xA9"},
        {"latin1", "\xE9", "\xC3\xA9"},
        {"iso-8859-15", "\xA4", "\xE2\x82\xAC"},
        {"Windows-1252", "\x80 \x93q\x94", "\xE2\x82\xAC \xE2\x80\x9Cq\xE2\x80\x9D"},
        {"cp1252", "\x9C", "\xC5\x93"},
        {"UTF-8", "\xC3\xA9", "\xC3\xA9"},
        {" utf8 ", "ok", "ok"},
        {"UTF-16BE", std::string("\x00" "A" "\xD8\x3D\xDE\x00", 6), "A\xF0\x9F\x98\x80"},
        {"koi8-r", "\xC1", "\xD0\xB0"},
        {"shift_jis", "\x82\xA0", "\xE3\x81\x82"},
        // Illegal bytes are refused, never substituted.
        {"utf-8", "\xE9", std::nullopt},
        {"shift_jis", "\x82", std::nullopt},
        {"x-no-such-charset", "abc", std::nullopt},
        {"", "abc", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(charset::convertToUTF8(c.bytes, c.charset), c.utf8) << c.charset;
}

TEST(Charset, EncodesFromUTF8OrRefusesUnmappable) {
    EXPECT_EQ(charset::convertFromUTF8("caf\xC3\xA9", "ISO-8859-1"), "caf\xE9");
    EXPECT_EQ(charset::convertFromUTF8("\xE2\x82\xAC", "ISO-8859-1"), std::nullopt);
    EXPECT_EQ(charset::convertFromUTF8("\xE2\x82\xAC", "windows-1252"), "\x80");
    EXPECT_TRUE(charset::isKnown("US-ASCII"));
    EXPECT_FALSE(charset::isKnown("bogus-charset-9"));
}

TEST(Charset, Windows1252AndLatin1NeverFail) {
    // Every byte maps; the undefined 0x81 keeps its C1 control.
    EXPECT_EQ(charset::windows1252ToUTF8("\x80\x81\xE9"), "\xE2\x82\xAC\xC2\x81\xC3\xA9");
    // The literal is split because a hex escape would otherwise take the following "a" as another
    // digit.
    EXPECT_EQ(charset::latin1ToUTF8("\x80\xE9" "a"), "\xC2\x80\xC3\xA9" "a");
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    // The upper 128 bytes each need at least two bytes in UTF-8, so the result must be longer than
    // the input.
    EXPECT_EQ(charset::windows1252ToUTF8(all).size() > 256, true);
}

}  // namespace
