/*
 * Checks how IMAP server replies are split into status fields or tokens, and which input is
 * refused. A reply is built from parts, where text is read as protocol syntax and a literal is
 * taken as plain data. A status reply fills status, code and text and leaves the tokens empty,
 * while untagged data fills the tokens that keyword() and number() then read. Two tables cover
 * these two paths, and separate tests cover literals, the limits on nesting and item count, and
 * the token accessors. The last test runs the tokenizer without a response around it.
 */
#include <gtest/gtest.h>

#include "imap/IMAPParser.h"
#include "net/MailError.h"

namespace nimbra {
namespace {

using Kind = IMAPResponse::Kind;

// Takes the line without its CR LF and passes it as one text part, so input with literals has to
// build its parts itself.
IMAPResponse parseLine(const std::string& line) { return IMAPResponse({IMAPPart::text(line)}); }

IMAPToken atom(const char* s) { return IMAPToken::atom(s); }

struct StatusCase {
    std::string line;
    Kind kind;
    std::optional<IMAPStatus> status;
    std::optional<std::string> code;
    std::string text;
};

class StatusResponses : public ::testing::TestWithParam<StatusCase> {};

// One check serves status lines, continuations and the empty line. The empty token list matters: a
// status line must not be offered as data too.
TEST_P(StatusResponses, ReadTagStatusCodeAndText) {
    const auto& c = GetParam();
    const auto r = parseLine(c.line);
    EXPECT_EQ(r.kind, c.kind);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.text, c.text);
    EXPECT_TRUE(r.tokens.empty());
}

// The tag keeps its case while the status word is matched in any case, as "a7 ok" shows. A bracket
// that never closes yields no code and stays in the text, and blanks around the text are trimmed.
// An empty line becomes a tagged reply with an empty tag and no status, so it can be told apart
// from untagged data.
INSTANTIATE_TEST_SUITE_P(
    Table, StatusResponses,
    ::testing::Values(
        StatusCase{"* OK [UIDVALIDITY 42] UIDs valid", Kind::untagged(), IMAPStatus::ok, "UIDVALIDITY 42", "UIDs valid"},
        StatusCase{"A7 NO [AUTHENTICATIONFAILED] Invalid credentials", Kind::tagged("A7"), IMAPStatus::no,
                   "AUTHENTICATIONFAILED", "Invalid credentials"},
        StatusCase{"a7 ok done", Kind::tagged("a7"), IMAPStatus::ok, std::nullopt, "done"},
        StatusCase{"* OK [ALERT no closing bracket", Kind::untagged(), IMAPStatus::ok, std::nullopt, "[ALERT no closing bracket"},
        StatusCase{"*  BYE   shutting down  ", Kind::untagged(), IMAPStatus::bye, std::nullopt, "shutting down"},
        StatusCase{"* PREAUTH [CAPABILITY IMAP4rev1] hi", Kind::untagged(), IMAPStatus::preauth, "CAPABILITY IMAP4rev1", "hi"},
        StatusCase{"A1 BAD", Kind::tagged("A1"), IMAPStatus::bad, std::nullopt, ""},
        StatusCase{"+", Kind::continuation(), std::nullopt, std::nullopt, ""},
        StatusCase{"+   go ahead", Kind::continuation(), std::nullopt, std::nullopt, "go ahead"},
        StatusCase{"", Kind::tagged(""), std::nullopt, std::nullopt, ""}));

// The keyword is the second token when a number comes first, otherwise the first token, in upper
// case. "* 7" has nothing after its number, so "7" itself is the keyword, and a leading list gives
// none. number() answers just for the keyword it is asked about.
TEST(IMAPResponseTest, UntaggedDataHasTokensKeywordAndNumber) {
    const auto r = parseLine("* 23 EXISTS");
    EXPECT_EQ(r.kind, Kind::untagged());
    EXPECT_FALSE(r.status);
    EXPECT_EQ(r.tokens, (std::vector<IMAPToken>{atom("23"), atom("EXISTS")}));
    EXPECT_EQ(r.keyword(), "EXISTS");
    EXPECT_EQ(r.number("EXISTS"), 23);
    EXPECT_FALSE(r.number("RECENT"));
    EXPECT_EQ(parseLine("* search 1 2").keyword(), "SEARCH");
    EXPECT_EQ(parseLine("* 7").keyword(), "7");
    EXPECT_FALSE(parseLine("* (a) b").keyword());
}

// The list opens in the first part and closes in the third, so tokenizing must carry on across
// part borders. The CR LF inside the literal is data and ends nothing.
TEST(IMAPResponseTest, LiteralInsideFetchListBecomesString) {
    const std::vector<IMAPPart> parts = {IMAPPart::text("* 1 FETCH (BODY[] "), IMAPPart::literal("he\r\nl"),
                                         IMAPPart::text(")")};
    const IMAPResponse r(parts);
    ASSERT_EQ(r.tokens.size(), 3u);
    EXPECT_EQ(r.tokens[2], IMAPToken::list({atom("BODY[]"), IMAPToken::string("he\r\nl")}));
    EXPECT_EQ(r.keyword(), "FETCH");
}

TEST(IMAPResponseTest, NestingIsBounded) {
    auto nested = [](int depth) {
        return "* 1 FETCH " + std::string(static_cast<std::size_t>(depth), '(') + "x" +
               std::string(static_cast<std::size_t>(depth), ')');
    };
    // The deepest nesting accepted is read whole, opened and closed.
    auto deepest = parseLine(nested(IMAPTokenizer::maxListDepth));
    // The three tokens are 1, FETCH and the outermost list, where the walk down begins.
    ASSERT_EQ(deepest.tokens.size(), 3u);
    // Points into deepest, which must stay unchanged during the walk. Each step goes one list
    // inward, so after maxListDepth steps it rests on the atom x.
    const IMAPToken* token = &deepest.tokens[2];
    for (int level = 0; level < IMAPTokenizer::maxListDepth; ++level) {
        ASSERT_EQ(token->kind, IMAPToken::Kind::list) << level;
        ASSERT_EQ(token->items.size(), 1u) << level;
        token = &token->items[0];
    }
    EXPECT_EQ(token->stringValue(), "x");
    // One level more, or the 50,000 that overflowed the stack, is refused.
    for (int depth : {IMAPTokenizer::maxListDepth + 1, 50000}) {
        try {
            parseLine(nested(depth));
            // A non-fatal failure, so the second depth is still tried when the first is wrongly
            // accepted.
            ADD_FAILURE() << depth << ": no error";
        } catch (const MailError& e) {
            EXPECT_EQ(e.kind(), MailError::Kind::protocolError) << depth;
        }
    }
}

// The limit weighs items against bytes. 100,000 pieces of "() " take 300,000 bytes, a quarter of
// which is 75,000, so they are refused; 20,000 keywords of 12 bytes stay far below their quarter
// of 60,000. The 4,000 short lists exceed a quarter of their 12,000 bytes and still pass, because
// small counts are allowed whatever their size.
TEST(IMAPResponseTest, ItemsAreBoundedByTheInput) {
    auto repeated = [](const std::string& head, const std::string& piece, std::size_t times) {
        std::string line = head;
        for (std::size_t i = 0; i < times; ++i) line += piece;
        // The "* FLAGS (" row opens one list but gets two closing brackets; the surplus one is
        // skipped, as the ") ) X" token row also shows.
        return line + "))";
    };
    const struct {
        const char* what;
        std::string line;
        bool accepted;
    } cases[] = {
        {"a few thousand items, however short", repeated("* 1 FETCH (FLAGS (", "() ", 4000), true},
        {"many keywords of a real size", repeated("* FLAGS (", "$Label12345 ", 20000), true},
        {"more items than a quarter of the bytes", repeated("* 1 FETCH (FLAGS (", "() ", 100000), false},
        {"the longest line of empty lists", repeated("* 1 FETCH (FLAGS (", "() ", (8u << 20) / 3 - 100), false},
    };
    for (const auto& c : cases) {
        try {
            parseLine(c.line);
            // Reached when nothing was thrown, so a row that should be refused fails here and one
            // that should pass fails in the handler.
            EXPECT_TRUE(c.accepted) << c.what;
        } catch (const MailError& e) {
            EXPECT_FALSE(c.accepted) << c.what;
            EXPECT_EQ(e.kind(), MailError::Kind::protocolError) << c.what;
        }
    }
}

// A literal cannot supply the tag, so such a reply is treated like one without parts and equals a
// default-built response.
TEST(IMAPResponseTest, LiteralFirstOrNoPartsGiveEmptyUntagged) {
    EXPECT_EQ(IMAPResponse(std::vector<IMAPPart>{}), IMAPResponse());
    EXPECT_EQ(IMAPResponse({IMAPPart::literal("x")}), IMAPResponse());
}

// The status comes from the first part alone; neither the literal nor the text after it is joined
// to the message.
TEST(IMAPResponseTest, StatusTextStopsAtLiteral) {
    const IMAPResponse r({IMAPPart::text("* OK "), IMAPPart::literal("abc"), IMAPPart::text(" tail")});
    EXPECT_EQ(r.status, IMAPStatus::ok);
    EXPECT_EQ(r.text, "");
}

struct TokenCase {
    std::string input;
    std::vector<IMAPToken> tokens;
};

class Tokens : public ::testing::TestWithParam<TokenCase> {};

// The "* " makes each row untagged. A row must not begin with a status word such as OK, since that
// would leave the tokens empty.
TEST_P(Tokens, AfterTheTag) {
    const auto r = parseLine("* " + GetParam().input);
    EXPECT_EQ(r.tokens, GetParam().tokens) << GetParam().input;
}

// Damaged input is repaired, not refused: an open string or list ends with the input, and a stray
// closing bracket is skipped. Blanks and parentheses inside square brackets belong to the atom,
// which keeps BODY[HEADER.FIELDS (DATE FROM)] whole, while a lone "]" is an ordinary character. A
// tab does not separate tokens.
INSTANTIATE_TEST_SUITE_P(
    Table, Tokens,
    ::testing::Values(
        TokenCase{"LIST (\\HasNoChildren) \"/\" INBOX",
                  {atom("LIST"), IMAPToken::list({atom("\\HasNoChildren")}), IMAPToken::string("/"), atom("INBOX")}},
        TokenCase{"LIST () NIL Foo", {atom("LIST"), IMAPToken::list({}), IMAPToken::nil(), atom("Foo")}},
        TokenCase{"nil Nil nIL NILS", {IMAPToken::nil(), IMAPToken::nil(), IMAPToken::nil(), atom("NILS")}},
        TokenCase{R"(X "a\"b\\c")", {atom("X"), IMAPToken::string("a\"b\\c")}},
        TokenCase{R"(X "unterminated)", {atom("X"), IMAPToken::string("unterminated")}},
        TokenCase{R"(X "ends in \)", {atom("X"), IMAPToken::string("ends in \\")}},
        TokenCase{") ) X", {atom("X")}},
        TokenCase{"X (a (b c)", {atom("X"), IMAPToken::list({atom("a"), IMAPToken::list({atom("b"), atom("c")})})}},
        TokenCase{"1 FETCH (BODY[HEADER.FIELDS (DATE FROM)] x)",
                  {atom("1"), atom("FETCH"), IMAPToken::list({atom("BODY[HEADER.FIELDS (DATE FROM)]"), atom("x")})}},
        TokenCase{"X a]b c", {atom("X"), atom("a]b"), atom("c")}},
        TokenCase{"X\tY", {atom("X\tY")}}));

// A number must fill the whole token and fit 64 bits, otherwise there is no value, not a clipped
// one.
TEST(IMAPTokenTest, Accessors) {
    EXPECT_EQ(atom("42").intValue(), 42);
    EXPECT_EQ(atom("+42").intValue(), 42);
    EXPECT_EQ(IMAPToken::string("-7").intValue(), -7);
    EXPECT_FALSE(atom("4x").intValue());
    EXPECT_FALSE(atom("99999999999999999999").intValue());
    EXPECT_EQ(atom("-9223372036854775808").intValue(), INT64_MIN);
    // The literal is split because \xff would otherwise take the following b as another hex digit.
    // stringValue() replaces the invalid byte with U+FFFD, while dataValue() below returns it
    // untouched.
    EXPECT_EQ(IMAPToken::string("a\xff" "b").stringValue(), "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(IMAPToken::string("a\xff").dataValue(), "a\xff");
    EXPECT_FALSE(IMAPToken::nil().stringValue());
    EXPECT_FALSE(IMAPToken::list({}).stringValue());
    EXPECT_EQ(IMAPToken::list({}).listValue()->size(), 0u);
    EXPECT_EQ(atom("x").listValue(), nullptr);
}

// Offset 5 in part 0 skips "skip " and lands on A. The empty part in between must not be taken for
// the end of the input.
TEST(IMAPTokenizerTest, StartsAnywhereAndCrossesParts) {
    const std::vector<IMAPPart> parts = {IMAPPart::text("skip A"), IMAPPart::text(""), IMAPPart::text(" B")};
    IMAPTokenizer t(parts, 0, 5);
    EXPECT_EQ(t.nextToken(), atom("A"));
    EXPECT_EQ(t.nextToken(), atom("B"));
    EXPECT_FALSE(t.nextToken());
}

}  // namespace
}  // namespace nimbra
