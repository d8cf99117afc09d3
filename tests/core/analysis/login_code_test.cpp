/*
 * Exercises LoginCode::find, which takes a mail's subject and body and returns the digits of a
 * sign-in code or nullopt. A number counts only if a keyword stands near it, so the table mixes
 * accepted numbers with look-alikes such as years, prices and masked cards. A second test builds
 * long bodies to pin down where the search stops.
 */
#include <gtest/gtest.h>

#include "mime/LoginCode.h"

namespace nimbra {
namespace {

// An empty code means that find must return nothing; name serves only to identify the row when it
// fails.
struct Case {
    const char* name;
    std::string subject;
    std::string text;
    std::optional<std::string> code;
};

TEST(LoginCode, FindsTheCodeNearAKeyword) {
    // The gap runs from the end of the keyword to the first digit, so these two pads sit on either
    // side of the limit of 80.
    const std::string pad80(80, ' ');
    const std::string pad81(81, ' ');
    // Rows about distance leave the subject empty, so the only keyword is the one in the body. In
    // the UTF-16 row the gap is 26 + 10 + 44 = 80 units but 90 bytes, since é takes two bytes in
    // UTF-8.
    const std::vector<Case> cases = {
        {"six digits after the keyword", "Your account", "Your verification number is 482913. It expires soon.", "482913"},
        {"no keyword", "Hello", "Call me at 482913 tomorrow.", std::nullopt},
        {"groups of three with a space", "Sign-in", "Use 123 456 to continue.", "123456"},
        {"groups of three with a hyphen", "Sign-in", "Use 123-456 to continue.", "123456"},
        {"three digits alone", "Your code", "It is 123.", std::nullopt},
        {"nine digits in a row", "Your code", "Reference 123456789 only.", std::nullopt},
        {"eight digits", "Your code", "12345678", "12345678"},
        {"masked card ending nearer the keyword", "Security alert",
         "Card ending in 4242 was used. Your one-time passcode: 918273", "918273"},
        {"masked with bullets", "Login", "Account ••••5521, OTP 660012", "660012"},
        {"masked with asterisks", "Login", "Card ****  7788 sign in code 5521", "5521"},
        {"masked with xx", "Login", "Account XX 9001 verify with 3310", "3310"},
        {"a year is not a code", "Your code", "Valid in 2026 only.", std::nullopt},
        {"just past the years", "Your code", "Use 2101 now", "2101"},
        {"just before the years", "Your code", "Use 1899 now", "1899"},
        {"currency", "Your code", "Pay $4500 or €1234 or £9999 or ₹12345", std::nullopt},
        {"percent", "Your code", "Save 1234% today", std::nullopt},
        {"decimal", "Your code", "Total 1234.56 and 1234,50", std::nullopt},
        {"touching letters", "Your code", "Order AB123456 and 123456X", std::nullopt},
        {"after a slash, hash or dot", "Your code", "See /4321 #5678 v.9876", std::nullopt},
        {"a number ending a sentence", "Your code", "It is 5678.", "5678"},
        {"keyword in the subject, code first in the body", "Your login code", "834201 is it", "834201"},
        {"exactly 80 units away", "", "code" + pad80 + "5555", "5555"},
        {"81 units away", "", "code" + pad81 + "5555", std::nullopt},
        {"units, not bytes: the distance counts UTF-16", "", "code" + std::string(26, ' ') + "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9" + std::string(44, ' ') + "7777", "7777"},
        {"equal distance: the earlier wins", "", "1111 code 2222", "1111"},
        {"nearer candidate replaces", "", "1111 ............ code 2222", "2222"},
        {"keyword as part of a word does not count", "Encoded", "decode 4444", std::nullopt},
        {"authentication words", "", "Authenticator says 4455", "4455"},
    };
    for (const auto& c : cases) EXPECT_EQ(LoginCode::find(c.subject, c.text), c.code) << c.name;
}

TEST(LoginCode, OnlyTheFirst600CharactersOfTheBodyAreSearched) {
    const std::string keyword = std::string(520, 'a') + " code";  // 525 characters
    EXPECT_EQ(LoginCode::find("Hi", keyword + std::string(60, ' ') + "123456"), "123456");  // ends at 591
    // The gap of 80 is still within reach of the keyword, so only the cut at 600 characters can
    // explain the empty result.
    EXPECT_EQ(LoginCode::find("Hi", keyword + std::string(80, ' ') + "123456"), std::nullopt);  // starts at 605
    // Characters as the user sees them: a letter with a combining accent is one.
    std::string accented;
    // Each round adds one visible character made of two code points and three bytes. The 520
    // characters fill 1560 bytes, so a limit counted in bytes would cut the text before the
    // keyword.
    for (int i = 0; i < 520; ++i) accented += "e\u0301";
    EXPECT_EQ(LoginCode::find("Hi", accented + " code" + std::string(60, ' ') + "123456"), "123456");
}

}  // namespace
}  // namespace nimbra
