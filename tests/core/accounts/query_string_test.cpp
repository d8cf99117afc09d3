/*
 * Pins the two percent-encoders, the form builder and the query parser to literal inputs and exact
 * outputs, so a change in which characters are escaped shows up here.
 */
#include <gtest/gtest.h>

#include "net/QueryString.h"

using namespace nimbra;

// Colon and slash stay, but &, =, + and # are escaped because inside a component they would be
// read as separators or, for +, as a space.
TEST(QueryString, ComponentEncodingKeepsQueryCharacters) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"https://mail.google.com/ openid email", "https://mail.google.com/%20openid%20email"},
        {"a&b=c+d#e", "a%26b%3Dc%2Bd%23e"},
        {"http://127.0.0.1:5555", "http://127.0.0.1:5555"},
        {"  id ", "%20%20id%20"},
        {"ü", "%C3%BC"},
    };
    for (const auto& c : cases) EXPECT_EQ(query::encodeComponent(c.in), c.out) << c.in;
}

// Stricter than encodeComponent: slash and colon are escaped too, and a space becomes %20, not a
// plus.
TEST(QueryString, FormEncodingKeepsOnlyUnreserved) {
    EXPECT_EQ(query::encodeFormValue("a b/c:d~e.f_g-h"), "a%20b%2Fc%3Ad~e.f_g-h");
    EXPECT_EQ(query::encodeFormValue("1//0g+x="), "1%2F%2F0g%2Bx%3D");
    EXPECT_EQ(query::buildForm({{"grant_type", "refresh_token"}, {"refresh_token", "a/b"}}),
              "grant_type=refresh_token&refresh_token=a%2Fb");
}

TEST(QueryString, ParsingKeepsItemsAndRejectsBadEscapes) {
    auto items = query::parse("code=4%2F0A&state=xyz&flag&empty=");
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 4u);
    EXPECT_EQ((*items)[0], (query::Item{"code", "4/0A"}));
    // A name without = has no value at all, while "empty=" has an empty one.
    EXPECT_EQ((*items)[2], (query::Item{"flag", std::nullopt}));
    EXPECT_EQ((*items)[3], (query::Item{"empty", ""}));
    // One bad escape, whether not hexadecimal or cut short, fails the whole parse.
    EXPECT_FALSE(query::parse("code=%zz"));
    EXPECT_FALSE(query::parse("code=%4"));
    EXPECT_TRUE(query::parse("")->empty());
}
