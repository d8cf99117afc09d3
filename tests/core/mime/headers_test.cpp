/*
 * Checks how a raw header block becomes an ordered list of fields, and how lookups by name read
 * that list. Building unfolds lines, trims, converts to UTF-8 and stops at a set number of fields;
 * raw, decoded, addresses and messageIDs then interpret a field on demand. Encoded words are
 * therefore still undecoded in the list. Lookups ignore case and differ in how they treat repeated
 * fields.
 */
#include <gtest/gtest.h>

#include "mime/Headers.h"

namespace nimbra {
namespace {

// The list is returned by value, so it outlives the temporary MIMEHeaders it is taken from.
std::vector<HeaderField> fieldsOf(std::string_view block) { return MIMEHeaders(block).fields; }

TEST(MIMEHeadersTest, BuildsFields) {
    struct Case {
        const char* label;
        std::string block;
        std::vector<HeaderField> expected;
    };
    // E9 is not UTF-8 here, so the C3 A9 beside it is read as "Ã©" too; without it the same two
    // bytes give "é". The mbox line needs a rule of its own: its time contains colons, so
    // splitting at the first would make a field of it, and the form without a time has no colon
    // and would end the block before any field.
    const Case cases[] = {
        {"folded value joined by one space", "Subject: Hello\r\n    world  \r\nTo: a@x.org\r\n\r\n",
         {{"Subject", "Hello world"}, {"To", "a@x.org"}}},
        {"bare LF ends", "Subject: Hello\n\tworld\nTo: a@x.org\n", {{"Subject", "Hello world"}, {"To", "a@x.org"}}},
        {"continuation before the first field", "  stray\r\nX-A: 1\r\n", {{"X-A", "1"}}},
        {"line without colon ends the block", "X-A: 1\r\nbroken line\r\n more\r\nX-B: 2\r\n", {{"X-A", "1"}}},
        {"name and value trimmed, case kept", "X-Mixed-Case  :   v: w  \r\n", {{"X-Mixed-Case", "v: w"}}},
        {"repeated fields kept in order", "Received: a\r\nReceived: b\r\n", {{"Received", "a"}, {"Received", "b"}}},
        {"Latin-1 block", "Subject: caf\xE9 \xC3\xA9\r\n", {{"Subject", "caf\u00e9 \u00c3\u00a9"}}},
        {"UTF-8 block", "Subject: caf\xC3\xA9\r\n", {{"Subject", "caf\u00e9"}}},
        {"empty block", "", {}},
        {"an mbox separator is no field", "From foo@x.org Sat Jan  3 01:05:34 1996\r\nSubject: hi\r\n", {{"Subject", "hi"}}},
        {"an mbox separator without a time", "From foo@x.org Sat Jan 3 1996\nFrom: a@x.org\n", {{"From", "a@x.org"}}},
        {"a blank before the colon is still a field", "From : a@x.org\n", {{"From", "a@x.org"}}},
    };
    for (const auto& c : cases) EXPECT_EQ(fieldsOf(c.block), c.expected) << c.label;
}

TEST(MIMEHeadersTest, KeepsAtMostMaxFields) {
    std::string block;
    // Names count up from X-0, so the last one kept must be X- followed by maxFields - 1. This
    // needs a limit below 200000.
    for (int i = 0; i < 200000; ++i) block += "X-" + std::to_string(i) + ": v\r\n";
    block += "From: late@x.org\r\n";
    MIMEHeaders headers(block);
    // Has to stop the test on failure, as back() on an empty list is undefined.
    ASSERT_EQ(headers.fields.size(), MIMEHeaders::maxFields);
    EXPECT_EQ(headers.fields.back().name, "X-" + std::to_string(MIMEHeaders::maxFields - 1));
    EXPECT_EQ(headers.raw("From"), std::nullopt);
}

TEST(MIMEHeadersTest, LooksUpFieldsIgnoringCase) {
    // raw returns the first of the two To fields, while addresses gathers both in order.
    MIMEHeaders headers("TO: Ann <a@x.org>\r\nSubject: =?utf-8?q?caf=C3=A9?=\r\nto: b@x.org, c@x.org\r\n");
    EXPECT_EQ(headers.raw("to"), "Ann <a@x.org>");
    EXPECT_EQ(headers.raw("Cc"), std::nullopt);
    EXPECT_EQ(headers.decoded("SUBJECT"), "caf\u00e9");
    EXPECT_EQ(headers.decoded("Cc"), std::nullopt);
    EXPECT_EQ(headers.addresses("To"),
              (std::vector<Address>{{"Ann", "a@x.org"}, {"", "b@x.org"}, {"", "c@x.org"}}));
    EXPECT_TRUE(headers.addresses("Cc").empty());

    // A bare word is kept as the address with an empty name, not dropped or taken for a display
    // name.
    MIMEHeaders noDomain("From: foo\r\nTo: bar, b@x.org\r\nReply-To: baz\r\n");
    EXPECT_EQ(noDomain.addresses("From"), (std::vector<Address>{{"", "foo"}}));
    EXPECT_EQ(noDomain.addresses("To"), (std::vector<Address>{{"", "bar"}, {"", "b@x.org"}}));
    EXPECT_EQ(noDomain.addresses("Reply-To"), (std::vector<Address>{{"", "baz"}}));

    // One sender: a second From field names no second author. Recipients of every To
    // field are read.
    MIMEHeaders twice("From: a@x.org\r\nTo: b@x.org\r\nFrom: Mallory <m@x.org>\r\nTo: c@x.org\r\n");
    EXPECT_EQ(twice.addresses("From"), (std::vector<Address>{{"", "a@x.org"}}));
    EXPECT_EQ(twice.addresses("To"), (std::vector<Address>{{"", "b@x.org"}, {"", "c@x.org"}}));
}

TEST(MIMEHeadersTest, MessageIDs) {
    struct Case {
        const char* value;
        std::vector<std::string> ids;
    };
    // A missing ">" is forgiven only if no blank follows: "<b@y" at the end counts, "<a@x and
    // more" does not. A closed pair may hold a blank. Without any brackets the value must be a
    // single word, and a lone ">" spoils it.
    const Case cases[] = {
        {"<a@x> <b@y>", {"a@x", "b@y"}},
        {"junk <a@x>junk<b@y", {"a@x", "b@y"}},
        {"<a@x", {"a@x"}},  // a closing bracket left out
        {"<a@x and more", {}},
        {"<with space@x>", {"with space@x"}},
        {"<> <  > <a@x>", {"a@x"}},  // empty and blank ids never join threads
        // An id without its brackets, alone; words are no ids.
        {" N77056c0a550a010202b5c ", {"N77056c0a550a010202b5c"}},
        {"Your message of Mon, 2 Feb", {}},
        {"a@x>", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MIMEHeaders(std::string("References: ") + c.value + "\r\n").messageIDs("references"), c.ids)
            << c.value;
    EXPECT_TRUE(MIMEHeaders("Subject: x\r\n").messageIDs("Message-ID").empty());
    // Of repeated Message-ID fields the first one names the message.
    EXPECT_EQ(MIMEHeaders("Message-ID: <1@x>\r\nMessage-ID: <2@x>\r\n").messageIDs("Message-ID"),
              std::vector<std::string>{"1@x"});
}

}  // namespace
}  // namespace nimbra
