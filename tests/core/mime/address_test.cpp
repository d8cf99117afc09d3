/*
 * Checks how address text becomes pairs of name and email, and how a pair is written back as text
 * and JSON. parseAddressList is the stricter reader and drops a bare word, whereas
 * parseAddressHeader accepts one and also tidies comments, routes and blanks. With true as its
 * second argument the header reader keeps a name that has no address as well. The tables compare
 * complete vectors, so order and count matter as much as content. What full() writes is read again
 * by parseAddressList, so its quoting and that parser have to change together.
 */
#include <gtest/gtest.h>

#include "mime/Address.h"

namespace nimbra {
namespace {

// The label names the rule a row stands for and is printed when the row fails.
struct ListCase {
    const char* label;
    const char* text;
    std::vector<Address> expected;
};

class AddressListTest : public ::testing::TestWithParam<ListCase> {};

TEST_P(AddressListTest, Parses) {
    EXPECT_EQ(parseAddressList(GetParam().text), GetParam().expected) << GetParam().label;
}

// Commas and semicolons separate entries just outside quotes, comments and angles, and a backslash
// protects the character after it. In the "back\\" row the first backslash escapes the second, so
// the next quote closes the name and the comma still splits. An entry that does not fit the name
// and angle form is kept whole as the email, as with the unclosed angle; parseAddressHeader reads
// that same shape as a name and an address.
INSTANTIATE_TEST_SUITE_P(
    Cases, AddressListTest,
    ::testing::Values(
        ListCase{"quoted name with comma, then bare", R"("Doe, John" <john@x.org>, jane@y.org)",
                 {{"Doe, John", "john@x.org"}, {"", "jane@y.org"}}},
        ListCase{"separators inside comment and angles", "a@x.org (Smith, J; Jr), <b,c;d@y.org>",
                 {{"Smith, J; Jr", "a@x.org"}, {"", "b,c;d@y.org"}}},
        ListCase{"quote inside comment does not start quoting", R"(a@x.org (say "hi), b@y.org)",
                 {{R"(say "hi)", "a@x.org"}, {"", "b@y.org"}}},
        ListCase{"escaped quotes in a quoted name", R"("The \"Boss\"" <boss@x.org>)", {{R"(The "Boss")", "boss@x.org"}}},
        ListCase{"escaped backslash before the closing quote", R"("back\\" <b@x.org>, c@y.org)",
                 {{"back\\", "b@x.org"}, {"", "c@y.org"}}},
        ListCase{"name equal to the address is dropped", "a@x.org <a@x.org>", {{"", "a@x.org"}}},
        ListCase{"nothing before the angle address", "  <a@x.org>  ", {{"", "a@x.org"}}},
        ListCase{"empty angles and bare words give nothing", "<>, undisclosed, ;", {}},
        ListCase{"group members without the label", "Team: a@x.org, Bob <b@x.org>;",
                 {{"", "a@x.org"}, {"Bob", "b@x.org"}}},
        ListCase{"group without members", "undisclosed-recipients:;", {}},
        ListCase{"empty text", "", {}},
        ListCase{"comment name keeps its spaces", "a@x.org ( Ann Lee )", {{" Ann Lee ", "a@x.org"}}},
        ListCase{"name before angles is trimmed", "  Ann Lee   <a@x.org>", {{"Ann Lee", "a@x.org"}}},
        ListCase{"encoded-word display name", "=?UTF-8?Q?Ren=C3=A9_D?= <r@x.org>", {{"Ren\u00e9 D", "r@x.org"}}},
        ListCase{"controls in a decoded name become spaces", "=?UTF-8?B?QQ1CCkM=?= <a@x.org>", {{"A B C", "a@x.org"}}},
        ListCase{"quoted name and bare address is one email", R"("Ann" ann@x.org)", {{"", R"("Ann" ann@x.org)"}}},
        ListCase{"unclosed angle is one email", "Ann <ann@x.org", {{"", "Ann <ann@x.org"}}},
        ListCase{"case is kept", "Ann <Ann@X.Org>", {{"Ann", "Ann@X.Org"}}}));

// The order of decoding and splitting shows here: a word that encodes a whole mailbox is read for
// its address after decoding, yet a comma that appears through decoding does not split it. That is
// why "Lee, Ann" stays one name. A decoded line break makes the entry invalid, so encoded text
// cannot bring in a further header line.
TEST(AddressTest, HeaderFieldsReadAsOtherReadersShowThem) {
    struct Case {
        const char* label;
        const char* raw;
        std::vector<Address> expected;
    };
    const Case cases[] = {
        {"group without members", "undisclosed-recipients:;", {}},
        {"whole mailbox as one B word", "=?UTF-8?B?QW5uIDxhbm5AeC5vcmc+?=", {{"Ann", "ann@x.org"}}},
        {"whole mailbox as one Q word", "=?UTF-8?Q?Ren=C3=A9_=3Cr=40x.org=3E?=", {{"Ren\u00e9", "r@x.org"}}},
        {"a comma inside the word", "=?UTF-8?B?TGVlLCBBbm4gPGFubkB4Lm9yZz4=?=", {{"Lee, Ann", "ann@x.org"}}},
        {"a decoded line break is no address", "=?UTF-8?B?QW5uIDxhQHgub3JnDQpCY2M6IHZAZS5vcmc+?=", {}},
        {"a word holding only a name", "=?UTF-8?B?Sm9obg==?=", {}},
        {"encoded name before an address is unchanged", "=?UTF-8?B?QW5u?= <a@x.org>", {{"Ann", "a@x.org"}}},
    };
    for (const auto& c : cases) EXPECT_EQ(parseAddressHeader(c.raw), c.expected) << c.label;

    // A sender without a domain is still shown, and so is a sender's name without any
    // address; recipients and typed text need an address with a domain.
    const Case senders[] = {
        {"a lone word is the address", "foo", {{"", "foo"}}},
        {"lone words beside addresses", "alice, Bob <bob@x.org>, carol@y.org",
         {{"", "alice"}, {"Bob", "bob@x.org"}, {"", "carol@y.org"}}},
        {"several words are a name", "John Smith", {{"John Smith", ""}}},
        {"the null reverse-path of a bounce", "MAILER DAEMON <>", {{"MAILER DAEMON", ""}}},
        {"a quoted name alone", R"("Foo Bar")", {{"Foo Bar", ""}}},
        {"a quoted name with a comment", R"("Foo \"FB\" Bar" (via form))", {{"Foo \"FB\" Bar", ""}}},
        {"an encoded name alone", "=?UTF-8?Q?Ren=C3=A9_D?=", {{"Ren\u00e9 D", ""}}},
        {"an encoded name before empty angles", "=?UTF-8?Q?Ren=C3=A9?= <>", {{"Ren\u00e9", ""}}},
        {"a name beside an address", R"("Foo Bar", a@x.org)", {{"Foo Bar", ""}, {"", "a@x.org"}}},
        {"empty angles alone", "<>", {}},
        {"a comment alone", "(Mail Delivery Subsystem)", {}},
        {"group without members", "undisclosed-recipients:;", {}},
    };
    // With true, an entry may come back with an empty email, so code that reads senders this way
    // must not assume an address is present. Empty angles, a lone comment and an empty group still
    // give nothing.
    for (const auto& c : senders) EXPECT_EQ(parseAddressHeader(c.raw, true), c.expected) << c.label;
    // A recipient that is a lone word is its address; a name alone is no recipient. Typed
    // recipients need an address with a domain.
    EXPECT_EQ(parseAddressHeader("foo"), (std::vector<Address>{{"", "foo"}}));
    // The same texts that gave a named sender above give an empty list when the second argument is
    // left out.
    for (const char* recipient : {"John Smith", "MAILER DAEMON <>", R"("Foo Bar")"})
        EXPECT_TRUE(parseAddressHeader(recipient).empty()) << recipient;
    // "foo" joins this list because the strict reader, unlike parseAddressHeader, does not take a
    // lone word as an address.
    for (const char* recipient : {"foo", "John Smith", "MAILER DAEMON <>", R"("Foo Bar")"})
        EXPECT_TRUE(parseAddressList(recipient).empty()) << recipient;

    // A field of a million addresses keeps the first maxHeaderAddresses.
    std::string many;
    // The numbers start at 0, so the last entry kept must carry maxHeaderAddresses - 1. That shows
    // the front of the field is kept and in its order.
    for (int i = 0; i < 1'000'000; ++i) many += "a" + std::to_string(i) + "@x.org, ";
    auto kept = parseAddressHeader(many);
    // Has to be fatal, because back() on an empty vector would be undefined.
    ASSERT_EQ(kept.size(), maxHeaderAddresses);
    EXPECT_EQ(kept.back().email, "a" + std::to_string(maxHeaderAddresses - 1) + "@x.org");
}

// Address fields as other readers read them: comments, a source route and blanks around
// dots belong to no address; a second mailbox without a comma before it is dropped.
TEST(AddressTest, HeaderFieldsKeepOnlyTheAddress) {
    // There is no label here; the raw text itself identifies a failing row.
    struct Case {
        const char* raw;
        std::vector<Address> expected;
    };
    const Case cases[] = {
        {"a @ b . c", {{"", "a@b.c"}}},
        {"<@relay.example:a@b.example>", {{"", "a@b.example"}}},
        {"Name <@r1.example,@r2.example:a@b.example>", {{"Name", "a@b.example"}}},
        {"a@b.example (Comment)", {{"", "a@b.example"}}},
        {"a@b.example (Comment) (Two), c@d.example (C)", {{"", "a@b.example"}, {"", "c@d.example"}}},
        {"harley@argote.example (Robert Harley", {{"", "harley@argote.example"}}},
        {R"(Pete(A nice \) chap) <pete(his account)@silly.test(his host)>)", {{"Pete", "pete@silly.test"}}},
        {"Muhammed.(I am the greatest) Ali @(the)Vegas.WBA", {{"", "Muhammed.Ali@Vegas.WBA"}}},
        {"Name (c) <a@b.example>", {{"Name", "a@b.example"}}},
        {R"(" Angles " Puglisi <angles@a.example>)", {{"Angles  Puglisi", "angles@a.example"}}},
        {"Bob Dunite <bob@extern> Bobby Dunite <bobby@extern>, c@d.example", {{"Bob Dunite", "bob@extern"}, {"", "c@d.example"}}},
        {"a@b.example c@d.example", {{"", "a@b.example"}}},
        {"Ann <ann@x.example", {{"Ann", "ann@x.example"}}},
        {"<i>Prize</i> <prize@spam.example>", {{"<i>Prize</i>", "prize@spam.example"}}},
        {"baz, a@b.example", {{"", "baz"}, {"", "a@b.example"}}},
        {R"("Team: Ops" <o@x.example>, Team: Bob <b@x.example>;)", {{"Team: Ops", "o@x.example"}, {"Bob", "b@x.example"}}},
    };
    for (const auto& c : cases) EXPECT_EQ(parseAddressHeader(c.raw), c.expected) << c.raw;
}

// full() is for text that will be parsed again and display() is for showing. Without a name both
// fall back to the email.
TEST(AddressTest, FullAndDisplay) {
    struct Case {
        Address address;
        const char* full;
        const char* display;
    };
    // Quotes are added when the name holds a character with meaning in an address list, such as a
    // comma or colon; "Ann Lee" needs none. Inside them, quotes and backslashes get a backslash,
    // whereas display() returns the name as stored.
    const Case cases[] = {
        {{"", "a@x.org"}, "a@x.org", "a@x.org"},
        {{"Ann Lee", "a@x.org"}, "Ann Lee <a@x.org>", "Ann Lee"},
        {{"Doe, John", "j@x.org"}, R"("Doe, John" <j@x.org>)", "Doe, John"},
        {{R"(say "hi" \ bye)", "s@x.org"}, R"("say \"hi\" \\ bye" <s@x.org>)", R"(say "hi" \ bye)"},
        {{"Team: Ops", "o@x.org"}, R"("Team: Ops" <o@x.org>)", "Team: Ops"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.address.full(), c.full);
        EXPECT_EQ(c.address.display(), c.display);
    }
}

// The names are picked to break a list when written bare: unquoted, "Doe, John" would split at its
// comma and come back without "Doe".
TEST(AddressTest, FullReadsBackAsOneAddress) {
    const Address addresses[] = {
        {"Doe, John", "j@x.org"}, {"a;b", "a@x.org"}, {"<odd>", "o@x.org"}, {"at@sign", "at@x.org"},
        {R"(q"uote)", "q@x.org"}, {"back\\", "b@x.org"}, {"(paren)", "p@x.org"}, {"Team: Ops", "t@x.org"},
        {"[bracket]", "k@x.org"}, {"Plain Name", "n@x.org"},
    };
    for (const auto& a : addresses) {
        // The second address reveals a quote or bracket left open by the first, since that would
        // swallow the comma and merge the two.
        auto list = a.full() + ", other@x.org";
        EXPECT_EQ(parseAddressList(list), (std::vector<Address>{a, {"", "other@x.org"}})) << list;
    }
}

// An empty name is still written, because reading requires both keys. Unknown keys are ignored on
// reading.
TEST(AddressTest, JSONHasBothRequiredKeys) {
    json::Json encoded = Address{"", "a@x.org"};
    EXPECT_EQ(encoded, json::Json::parse(R"({"name":"","email":"a@x.org"})"));
    EXPECT_EQ(json::Json::parse(R"({"name":"Ann","email":"a@x.org","extra":1})").get<Address>(),
              (Address{"Ann", "a@x.org"}));
    // A missing key, a null and a number are errors alike; none of them is turned into an empty
    // string.
    for (const char* text : {R"({"name":"Ann"})", R"({"email":"a@x.org"})", R"({"name":null,"email":"a@x.org"})",
                             R"({"name":"Ann","email":5})"})
        EXPECT_THROW(json::Json::parse(text).get<Address>(), json::DecodeError) << text;
}

}  // namespace
}  // namespace nimbra
