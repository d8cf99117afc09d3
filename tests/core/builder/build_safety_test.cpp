/*
 * Checks that OutgoingMessage::build() keeps outside text inside the field it belongs to. Free
 * text such as names, subjects and file names may hold line breaks and must come out harmless,
 * while malformed addresses, ids and media types must make the build throw a MailError. The
 * helpers scan the raw bytes, and MIMEParser then reads the same bytes back to confirm the
 * recipients and attachments. The last test uses very long values and checks both the line lengths
 * and that nothing is lost in folding.
 */
#include <gtest/gtest.h>

#include "BuiltMessage.h"
#include "mime/EncodedWords.h"
#include "mime/MIMEParser.h"
#include "mime/OutgoingMessage.h"
#include "net/MailError.h"

using namespace nimbra;

namespace {

// A message that builds without error, so whatever a test changes afterwards is the sole cause of
// a failure.
OutgoingMessage plain() {
    OutgoingMessage m(Address{"Me", "me@example.org"});
    m.to = {Address{"You", "you@example.org"}};
    m.subject = "Hi";
    m.text = "Body";
    return m;
}

const std::vector<std::string> knownFields = {"From", "To", "Cc", "Subject", "Date", "Message-ID",
                                              "In-Reply-To", "References", "MIME-Version", "Content-Type"};

// Every header line of the message is one of the fields build() writes or a continuation.
void expectOnlyKnownFields(const std::string& bytes) {
    BuiltMessage built(bytes);
    for (const auto& line : built.headerLines) {
        // A failed ASSERT leaves this helper but not the calling test, which goes on to its next
        // check.
        ASSERT_FALSE(line.empty());
        // Only a blank marks a continuation here; a line led by a tab would be looked up as a
        // field name and fail.
        if (line[0] == ' ') continue;
        auto name = line.substr(0, line.find(':'));
        EXPECT_NE(std::find(knownFields.begin(), knownFields.end(), name), knownFields.end()) << "line: " << line;
    }
    EXPECT_EQ(built.field("Bcc"), nullptr);
}

void expectNoBareLineBreaksOrNul(const std::string& bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        ASSERT_NE(bytes[i], '\0') << "NUL at " << i;
        if (bytes[i] == '\r') {
            // For a CR in the last place this reads the string's terminating NUL, which is allowed
            // and fails the comparison as it should.
            EXPECT_EQ(bytes[i + 1], '\n') << "bare CR at " << i;
        }
        if (bytes[i] == '\n') {
            EXPECT_EQ(bytes[i - 1], '\r') << "bare LF at " << i;
        }
    }
}

void expectLinesWithin998(const std::string& bytes) {
    // 998 is the mail standard's limit for a line without its CR LF, which the split has already
    // removed. Body lines are measured too.
    for (const auto& line : text::split(bytes, "\r\n")) EXPECT_LE(line.size(), 998u);
}

}  // namespace

TEST(BuildSafety, NamesAndSubjectsCannotAddHeaderLinesOrRecipients) {
    // A display name as a hostile message could hand it over: an encoded word hiding CR LF.
    const std::string hostileName = decodeEncodedWords("=?UTF-8?B?RXZlDQpCY2M6IHZpY3RpbUBldmlsLmV4YW1wbGU=?=");
    const std::string rawName = "Eve\r\nBcc: victim@evil.example";
    const std::string nonASCII = "Évé\r\nBcc: victim@evil.example";
    // The explicit length of 15 keeps the text after the NUL; without it the string would end at
    // "Eve".
    for (const std::string& name : {hostileName, rawName, nonASCII, std::string("Eve\0\nBcc: v@e.x", 15)}) {
        auto m = plain();
        m.from.name = name;
        m.to.push_back(Address{name, "friend@example.org"});
        m.cc = {Address{name, "cc@example.org"}};
        m.subject = name;
        m.attachments = {OutgoingAttachment(name, "text/plain", "x")};
        std::string bytes = m.build();
        expectOnlyKnownFields(bytes);
        expectNoBareLineBreaksOrNul(bytes);
        auto parsed = MIMEParser::parse(bytes);
        auto to = parsed.headers.addresses("To");
        // The recipient from plain() and the friend, so the name has neither added an address nor
        // swallowed one.
        ASSERT_EQ(to.size(), 2u);
        EXPECT_EQ(to[1].email, "friend@example.org");
        EXPECT_EQ(parsed.headers.addresses("Cc").size(), 1u);
        EXPECT_EQ(parsed.headers.raw("Bcc"), std::nullopt);
        EXPECT_EQ(parsed.attachments.size(), 1u);
        // Two in To and one in Cc; a Bcc read out of a name would make it four.
        EXPECT_EQ(m.recipients().size(), 3u);
    }
}

TEST(BuildSafety, UnsafeAddressesIdsAndTypesRefuseToBuild) {
    // A null sentence means that any wording will do, as long as a MailError is thrown.
    struct Case { const char* name; std::function<void(OutgoingMessage&)> edit; const char* sentence; };
    const Case cases[] = {
        {"to with CR LF", [](auto& m) { m.to[0].email = "you@example.org\r\nBcc: victim@evil.example"; },
         "The address \"you@example.org  Bcc: victim@evil.example\" is not valid."},
        {"from with LF", [](auto& m) { m.from.email = "me@example.org\nX: y"; }, nullptr},
        {"cc with NUL", [](auto& m) { m.cc = {Address{"", std::string("a@x\0y", 5)}}; }, nullptr},
        {"bcc with a blank", [](auto& m) { m.bcc = {Address{"", "a b@x.org"}}; }, nullptr},
        {"to with an angle bracket", [](auto& m) { m.to[0].email = "a@x.org>, <b@y.org"; }, nullptr},
        {"to with a comma", [](auto& m) { m.to[0].email = "a@x.org,b@y.org"; }, nullptr},
        {"overlong address", [](auto& m) { m.to[0].email = std::string(1000, 'a') + "@x.org"; }, nullptr},
        {"message id with CR LF", [](auto& m) { m.messageID = "id@x\r\nBcc: v@e.x"; },
         "The message id \"id@x  Bcc: v@e.x\" is not valid."},
        {"message id with brackets", [](auto& m) { m.messageID = "id@x> <other@y"; }, nullptr},
        {"in-reply-to with a blank", [](auto& m) { m.inReplyTo = "a@x b@y"; },
         "The replied-to message id \"a@x b@y\" is not valid."},
        {"reference with LF", [](auto& m) { m.references = {"ok@x", "bad@x\nBcc: v@e.x"}; },
         "The referenced message id \"bad@x Bcc: v@e.x\" is not valid."},
        {"media type with CR LF",
         [](auto& m) { m.attachments = {OutgoingAttachment("a.txt", "text/plain\r\nBcc: v@e.x", "x")}; },
         "The attachment \"a.txt\" has an invalid type \"text/plain  Bcc: v@e.x\"."},
        {"media type with a blank", [](auto& m) { m.attachments = {OutgoingAttachment("a", "text /plain", "x")}; },
         nullptr},
        {"media type with brackets", [](auto& m) { m.attachments = {OutgoingAttachment("a", "text/<x>", "x")}; },
         nullptr},
        {"picture id with CR LF",
         [](auto& m) {
             m.attachments = {OutgoingAttachment("a.png", "image/png", "x")};
             m.attachments[0].contentID = "a@x>\r\nBcc: v@e.x";
         },
         "The picture id \"a@x>  Bcc: v@e.x\" is not valid."},
    };
    for (const auto& c : cases) {
        auto m = plain();
        c.edit(m);
        try {
            m.build();
            // Reached only when build() returns. An exception of another type is not caught here
            // and fails the test as well.
            ADD_FAILURE() << c.name << ": built";
        } catch (const MailError& e) {
            if (c.sentence) {
                EXPECT_STREQ(e.what(), c.sentence) << c.name;
            }
            EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos) << c.name;
        }
    }
}

TEST(BuildSafety, ParametersAfterTheMediaTypeMayBeSpaced) {
    auto m = plain();
    // The counterpart of "text /plain" above: a blank is refused inside the type itself but
    // accepted after the semicolon.
    m.attachments = {OutgoingAttachment("invite.ics", "text/calendar; method=REPLY; charset=UTF-8", "x")};
    EXPECT_NO_THROW(m.build());
}

TEST(BuildSafety, LongHeaderValuesAreFoldedUnderTheLineLimits) {
    std::string words;
    // Gives 590 characters, ten words of nine and fifty of ten with their blanks, and ends in a
    // blank.
    for (int i = 0; i < 60; ++i) words += "subject" + std::to_string(i) + " ";
    struct Case { const char* name; std::string subject; std::string name2; };
    const Case cases[] = {
        {"long ASCII subject", words + "end", "Plain name"},
        {"unbreakable subject", std::string(3000, 'x'), std::string(1500, 'n')},
        {"long quoted name", "s", "Doe, " + words},
    };
    for (const auto& c : cases) {
        auto m = plain();
        m.subject = c.subject;
        m.to[0].name = c.name2;
        // The subject doubles as the file name, so part headers face the same lengths. They lie in
        // the body, where only the 998 check sees them.
        m.attachments = {OutgoingAttachment(c.subject + ".txt", "text/plain", "x")};
        std::string bytes = m.build();
        expectLinesWithin998(bytes);
        BuiltMessage built(bytes);
        // The 78 limit is asked for only when the subject has blanks to fold at; the other cases
        // must meet just the hard limit.
        if (c.subject.find(' ') != std::string::npos) {
            for (const auto& line : built.headerLines) EXPECT_LE(line.size(), 78u) << c.name << ": " << line;
        }
        auto parsed = MIMEParser::parse(bytes);
        EXPECT_EQ(parsed.headers.decoded("Subject"), c.subject) << c.name;
        auto to = parsed.headers.addresses("To");
        ASSERT_EQ(to.size(), 1u) << c.name;
        // Trimmed because the name built from the word list ends in a blank, which does not
        // survive reading back.
        EXPECT_EQ(to[0].name, text::trimmed(c.name2)) << c.name;
        ASSERT_EQ(parsed.attachments.size(), 1u);
        EXPECT_EQ(parsed.attachments[0].filename, c.subject + ".txt") << c.name;
    }
}
