/*
 * Checks the parts of the IMAP code that work on text alone, with no connection: building
 * commands, finding a literal's size at the end of a line, reading FETCH replies and judging
 * mailbox attributes. Encoded commands are compared as lists of chunks; a new chunk starts where
 * the client must first wait for the server's go-ahead.
 */
#include <gtest/gtest.h>

#include "imap/IMAPCommand.h"
#include "imap/IMAPConnection.h"
#include "net/MailError.h"

namespace nimbra {
namespace {

TEST(IMAPCommandTest, StringsBecomeQuotedOrLiterals) {
    const std::string long1001(1001, 'a');
    struct Row {
        std::string value;
        std::vector<std::string> chunks;
    };
    // Up to 1000 plain bytes are quoted; a CR, an LF, a non-ASCII byte or a 1001st byte makes the
    // value a literal. Sizes count bytes: "Grüße" has five letters, but ü and ß take two bytes
    // each in UTF-8, hence {7}.
    const Row rows[] = {
        {"INBOX", {"A1 X \"INBOX\"\r\n"}},
        {"a\"b\\", {"A1 X \"a\\\"b\\\\\"\r\n"}},
        {"Grüße", {"A1 X {7}\r\n", "Grüße\r\n"}},
        {"a\rb", {"A1 X {3}\r\n", "a\rb\r\n"}},
        {"a\nb", {"A1 X {3}\r\n", "a\nb\r\n"}},
        {long1001, {"A1 X {1001}\r\n", long1001 + "\r\n"}},
        {std::string(1000, 'b'), {"A1 X \"" + std::string(1000, 'b') + "\"\r\n"}},
    };
    for (const auto& row : rows) {
        IMAPCommand command("X ");
        command.string(row.value);
        EXPECT_EQ(command.encode("A1", {}).texts(), row.chunks) << row.value;
    }
    // The explicit length keeps the NUL, at which the one-argument constructor would stop.
    EXPECT_THROW(IMAPCommand("X ").string(std::string("a\0b", 3)), MailError);
}

TEST(IMAPCommandTest, LiteralFormsFollowTheServer) {
    IMAPCommand command("LOGIN ");
    command.string("ü").raw(" ").literal(std::string(5000, 'x'));
    const std::string big(5000, 'x');
    EXPECT_EQ(command.encode("A1", {.plus = true}).texts(), (std::vector<std::string>{"A1 LOGIN {2+}\r\nü {5000+}\r\n" + big + "\r\n"}));
    // The 2-byte literal goes out without waiting, the 5000-byte one does not, so the only break
    // follows its announcement.
    EXPECT_EQ(command.encode("A1", {.minus = true}).texts(), (std::vector<std::string>{"A1 LOGIN {2+}\r\nü {5000}\r\n", big + "\r\n"}));
    EXPECT_EQ(command.encode("A1", {}).texts(), (std::vector<std::string>{"A1 LOGIN {2}\r\n", "ü {5000}\r\n", big + "\r\n"}));
}

TEST(IMAPCommandTest, TrailingLiteralSize) {
    struct Row {
        std::string line;
        std::optional<std::int64_t> size;
        std::string rest;
    };
    const Row rows[] = {
        {"* 1 FETCH (BODY[] {5}", 5, "* 1 FETCH (BODY[] "},
        {"A1 LOGIN {12+}", 12, "A1 LOGIN "},
        {"x {}", std::nullopt, "x {}"},
        {"x {+}", std::nullopt, "x {+}"},
        {"x {1a}", std::nullopt, "x {1a}"},
        {"x {-1}", std::nullopt, "x {-1}"},
        {"x {99999999999999999999}", std::nullopt, "x {99999999999999999999}"},
        {"{a} {3}", 3, "{a} "},
        {"x {3} ", std::nullopt, "x {3} "},
    };
    for (auto row : rows) {
        // The call cuts a valid size off the line it is given. Without one at the very end the
        // line must stay whole; twenty nines overflow 64 bits and count as no size.
        std::string line = row.line;
        EXPECT_EQ(trailingLiteralSize(line), row.size) << row.line;
        EXPECT_EQ(line, row.rest);
    }
}

TEST(IMAPFetchTest, ParseFetchPairs) {
    // The list goes on after the literal. X-OTHER is skipped together with its list, and ODD, a
    // name without a value, does no harm.
    const IMAPResponse response({IMAPPart::text("* 12 FETCH (uid 5 FLAGS (\\Seen $x) RFC822.SIZE 77 UID 6 BODY[] "),
                                 IMAPPart::literal("raw"), IMAPPart::text(" RFC822.HEADER NIL X-OTHER (a b) INTERNALDATE \"bad\" ODD)")});
    const auto record = parseFetch(response);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->sequence, 12);
    EXPECT_EQ(record->uid, 6u);  // the later pair wins
    EXPECT_EQ(record->flags, (std::vector<std::string>{"\\Seen", "$x"}));
    EXPECT_EQ(record->size, 77);
    EXPECT_EQ(record->body, "raw");
    EXPECT_FALSE(record->header);
    EXPECT_FALSE(record->internalDate);
    EXPECT_FALSE(parseFetch(IMAPResponse({IMAPPart::text("* 3 EXISTS")})));
    EXPECT_FALSE(parseFetch(IMAPResponse({IMAPPart::text("* X FETCH (UID 1)")})));
    EXPECT_FALSE(parseFetch(IMAPResponse({IMAPPart::text("* 1 FETCH UID")})));
    // An unreadable UID does not void the record, it leaves the UID at 0.
    EXPECT_EQ(parseFetch(IMAPResponse({IMAPPart::text("* 1 FETCH (UID x)")}))->uid, 0u);
}

TEST(IMAPMailboxTest, Selectable) {
    EXPECT_TRUE((IMAPMailbox{"a", "a", "/", {}}).isSelectable());
    EXPECT_FALSE((IMAPMailbox{"a", "a", "/", {"\\HasChildren", "\\NOSELECT"}}).isSelectable());
    EXPECT_FALSE((IMAPMailbox{"a", "a", std::nullopt, {"\\nonexistent"}}).isSelectable());
}

}  // namespace
}  // namespace nimbra
