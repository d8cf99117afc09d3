/*
 * Tests OutgoingMessage from its defaults through the built bytes to its JSON form. Most tests
 * start from sample(), change a few fields, call build() and look at the bytes in two ways:
 * BuiltMessage for exact header lines and part bodies, and MIMEParser for what a reader would get.
 * Nested parts are opened from the outside in, by reading the boundary from a Content-Type and
 * splitting the body with it. Boundaries differ with every build, so one set of bytes has to serve
 * all checks that depend on them.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "BuiltMessage.h"
#include "TimeZoneGuard.h"
#include "mime/MIMEParser.h"
#include "mime/MessageBuilder.h"
#include "mime/OutgoingMessage.h"
#include "platform/Base64.h"
#include "platform/Crypto.h"

using namespace nimbra;
using json::Json;
using ::testing::ElementsAre;

namespace {

// The id and date are fixed so that header lines can be compared word for word. Carol has no name,
// to cover the bare address form, and Eve appears in Bcc alone, so her address must not turn up in
// the bytes.
OutgoingMessage sample() {
    OutgoingMessage m(Address{"Ann Lee", "ann@example.org"});
    m.to = {Address{"Bob", "bob@example.com"}, Address{"", "carol@example.com"}};
    m.cc = {Address{"Dan", "dan@example.com"}};
    m.bcc = {Address{"", "eve@example.com"}};
    m.subject = "Lunch";
    m.text = "See you at noon.";
    m.messageID = "fixed-id@example.org";
    m.date = Date{1748934307};
    return m;
}

std::string boundaryOf(const std::string& contentType) {
    auto at = contentType.find("boundary=\"");
    // The ten skipped characters are boundary=" itself. For multipart/mixed; boundary="mix-1" the
    // match is at 17, the value starts at 27, the closing quote is at 32, and 32 - 27 leaves five
    // characters. The parameter has to be present and quoted.
    return contentType.substr(at + 10, contentType.find('"', at + 10) - at - 10);
}

}  // namespace

TEST(OutgoingMessage, NewMessageDefaultsAndIdDomain) {
    struct Case { const char* email; const char* domain; };
    const Case cases[] = {{"ann@example.org", "@example.org"}, {"", "@localhost"}, {"@@", "@localhost"},
                          {"ann@", "@ann"}, {"a@b@c.org", "@c.org"}, {"nodomain", "@nodomain"}};
    for (const auto& c : cases) {
        OutgoingMessage m(Address{"", c.email});
        EXPECT_TRUE(m.messageID.ends_with(c.domain)) << c.email << " " << m.messageID;
        // A UUID in text form has 36 characters, so the "@" must sit at index 36.
        auto uuidText = m.messageID.substr(0, 36);
        EXPECT_TRUE(uuid::isValid(uuidText));
        EXPECT_EQ(uuidText, text::asciiLower(uuidText));
        EXPECT_EQ(m.messageID[36], '@');
    }
    OutgoingMessage m(Address{"", "a@x.org"});
    EXPECT_TRUE(m.to.empty() && m.cc.empty() && m.bcc.empty() && m.references.empty() && m.attachments.empty());
    EXPECT_EQ(m.html, std::nullopt);
    EXPECT_EQ(m.inReplyTo, std::nullopt);
    // The date is set at construction; five seconds of slack keep a slow machine from failing the
    // test.
    EXPECT_LE(std::abs(m.date.timeIntervalSince(Date::now())), 5.0);
    EXPECT_NE(OutgoingMessage(Address{"", "a@x.org"}).messageID, m.messageID);
}

TEST(OutgoingMessage, RecipientsKeepOrderAndDuplicates) {
    OutgoingMessage m(Address{"", "me@x.org"});
    m.to = {Address{"A", "a@x.org"}, Address{"", "b@x.org"}};
    m.cc = {Address{"", "a@x.org"}};
    m.bcc = {Address{"Z", "z@x.org"}, Address{"", "b@x.org"}};
    // To, then Cc, then Bcc, as bare addresses. Two addresses occur twice and are not merged.
    EXPECT_THAT(m.recipients(), ElementsAre("a@x.org", "b@x.org", "a@x.org", "z@x.org", "b@x.org"));
}

TEST(OutgoingMessage, HeaderSectionInOrder) {
    // Must come before build(), which writes the Date line in the machine's zone, and lasts to the
    // end of the test.
    TimeZoneGuard zone("Europe/Berlin");
    auto m = sample();
    m.inReplyTo = "parent@x.org";
    m.references = {"root@x.org", "parent@x.org"};
    BuiltMessage built(m.build());
    EXPECT_THAT(built.names(), ElementsAre("From", "To", "Cc", "Subject", "Date", "Message-ID", "In-Reply-To",
                                           "References", "MIME-Version", "Content-Type"));
    EXPECT_EQ(built.headerLines[0], "From: Ann Lee <ann@example.org>");
    // Each further recipient goes on a line of its own, so the physical lines are checked here and
    // not the joined value.
    EXPECT_EQ(built.headerLines[1], "To: Bob <bob@example.com>,");
    EXPECT_EQ(built.headerLines[2], " carol@example.com");
    EXPECT_EQ(built.field("Subject")->value, "Lunch");
    EXPECT_EQ(built.field("Date")->value, "Tue, 3 Jun 2025 09:05:07 +0200");
    EXPECT_EQ(built.field("Message-ID")->value, "<fixed-id@example.org>");
    EXPECT_EQ(built.field("In-Reply-To")->value, "<parent@x.org>");
    EXPECT_THAT(std::vector<std::string>(built.headerLines.begin() + 8, built.headerLines.begin() + 10),
                ElementsAre("References: <root@x.org>", " <parent@x.org>"));
    EXPECT_EQ(built.field("Bcc"), nullptr);
    // Searches all the bytes, so the address may not appear under another field or in the body
    // either.
    EXPECT_EQ(m.build().find("eve@example.com"), std::string::npos);  // bcc only in the envelope
}

TEST(OutgoingMessage, OptionalHeaderLines) {
    OutgoingMessage m(Address{"", "me@x.org"});
    m.bcc = {Address{"", "hidden@x.org"}};
    BuiltMessage onlyBcc(m.build());
    // Empty To and Cc leave no line, while Subject is written even when empty.
    EXPECT_THAT(onlyBcc.names(), ElementsAre("From", "Subject", "Date", "Message-ID", "MIME-Version", "Content-Type"));
    // Looks at the physical line because the joined field drops the blank after the colon.
    EXPECT_THAT(onlyBcc.headerLines, ::testing::Contains("Subject: "));
    EXPECT_THAT(m.recipients(), ElementsAre("hidden@x.org"));

    m.inReplyTo = "";  // set but empty still writes the line
    // The pointer from field() leads into a temporary that lives until this statement ends, so it
    // must not be kept.
    EXPECT_EQ(BuiltMessage(m.build()).field("In-Reply-To")->value, "<>");
}

TEST(OutgoingMessage, AlternativeBodyWithoutAttachments) {
    auto m = sample();
    // "=" shows that the plain part is encoded, and "> quoted" that a quote stays as typed there
    // while the HTML part turns it into a blockquote.
    m.text = "a=b\r\n> quoted";
    std::string bytes = m.build();
    BuiltMessage built(bytes);
    auto type = built.field("Content-Type")->value;
    ASSERT_TRUE(type.starts_with("multipart/alternative; boundary=\"alt-")) << type;
    const std::string alt = boundaryOf(type);
    // Index 4 skips the "alt-" prefix; the rest is an upper-case UUID.
    EXPECT_TRUE(uuid::isValid(alt.substr(4)));
    EXPECT_EQ(alt.substr(4), text::asciiUpper(alt.substr(4)));
    // Built around the boundary just read, because it cannot be known beforehand. The plain part
    // comes first and the HTML last, since mail readers prefer the last version they can show. The
    // line break before each delimiter belongs to the delimiter and not to the text.
    const std::string expected = "--" + alt + "\r\n" +
                                 "Content-Type: text/plain; charset=utf-8\r\n"
                                 "Content-Transfer-Encoding: quoted-printable\r\n\r\n" +
                                 "a=3Db\r\n> quoted\r\n" + "--" + alt + "\r\n" +
                                 "Content-Type: text/html; charset=utf-8\r\n"
                                 "Content-Transfer-Encoding: quoted-printable\r\n\r\n" +
                                 MessageBuilder::quotedPrintable(MessageBuilder::simpleHTML(m.text)) + "\r\n" +
                                 "--" + alt + "--\r\n";
    EXPECT_EQ(built.body, expected);
    // Boundaries are drawn anew for every build.
    EXPECT_NE(boundaryOf(BuiltMessage(m.build()).field("Content-Type")->value), alt);
}

TEST(OutgoingMessage, HtmlAlternativeChoice) {
    auto m = sample();
    m.text = "";
    auto parsed = MIMEParser::parse(m.build());
    ASSERT_TRUE(parsed.html);
    // Without HTML of its own the message gets a version made from the text, even when the text is
    // empty.
    EXPECT_EQ(*parsed.html, MessageBuilder::simpleHTML(""));
    EXPECT_TRUE(parsed.html->ends_with("<br></div>"));
    // Empty is not the same as unset: an empty HTML body is sent as it is, and nothing is
    // generated from the text.
    m.html = "";
    parsed = MIMEParser::parse(m.build());
    // The fallback word tells a missing HTML part from one that is there but empty.
    EXPECT_EQ(parsed.html.value_or("missing"), "");
    m.html = "<p>Rich</p>";
    EXPECT_EQ(MIMEParser::parse(m.build()).html, "<p>Rich</p>");
}

TEST(OutgoingMessage, AttachmentsInMixedParts) {
    auto m = sample();
    std::string binary;
    // The cast keeps the low eight bits. As 7 is odd, the first 256 steps hit every byte value
    // once, NUL, CR and LF included, so damage to any byte would show.
    for (int i = 0; i < 300; ++i) binary += static_cast<char>(i * 7);
    m.attachments = {OutgoingAttachment("say \"hi\".bin", "application/octet-stream", binary),
                     OutgoingAttachment("invite.ics", "text/calendar; method=REPLY; charset=UTF-8", "BEGIN:VCALENDAR")};
    std::string bytes = m.build();
    BuiltMessage built(bytes);
    const auto type = built.field("Content-Type")->value;
    ASSERT_TRUE(type.starts_with("multipart/mixed; boundary=\"mix-")) << type;
    const std::string mix = boundaryOf(type);
    auto parts = MIMEParser::splitMultipart(built.body, mix);
    // The alternative with both text versions comes first, then one part per file in the order
    // they were attached.
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_TRUE(built.body.ends_with("--" + mix + "--\r\n"));
    EXPECT_TRUE(built.body.starts_with("--" + mix + "\r\nContent-Type: multipart/alternative;")) << built.body;

    BuiltMessage first(parts[1]);
    // Double quotes in a file name become single ones, since they would end the quoted parameter.
    EXPECT_EQ(first.field("Content-Type")->value, "application/octet-stream; name=\"say 'hi'.bin\"");
    EXPECT_EQ(first.field("Content-Disposition")->value, "attachment; filename=\"say 'hi'.bin\"");
    EXPECT_EQ(first.field("Content-Transfer-Encoding")->value, "base64");
    // 300 bytes make 400 Base64 characters.
    auto base64Lines = text::split(first.body, "\r\n");
    // 400 characters: five full lines and the rest; the CR LF after it belongs to the delimiter.
    ASSERT_EQ(base64Lines.size(), 6u);
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(base64Lines[i].size(), 76u);
    // 400 - 380 leaves 20.
    EXPECT_EQ(base64Lines[5].size(), 400u - 5 * 76);
    EXPECT_NE(bytes.find(base64Lines[5] + "\r\n--" + mix + "\r\n"), std::string::npos);
    EXPECT_EQ(base64::decode(first.body), binary);

    BuiltMessage second(parts[2]);
    // The parameters given with the type are kept and the name is added after them.
    EXPECT_EQ(second.field("Content-Type")->value, "text/calendar; method=REPLY; charset=UTF-8; name=\"invite.ics\"");

    auto parsed = MIMEParser::parse(bytes);
    ASSERT_EQ(parsed.attachments.size(), 2u);
    // The name reads back with the single quotes: the replacement is final and not an escape that
    // the parser undoes.
    EXPECT_EQ(parsed.attachments[0].filename, "say 'hi'.bin");
    EXPECT_EQ(parsed.attachments[0].data, binary);
    EXPECT_EQ(parsed.attachments[1].data, "BEGIN:VCALENDAR");
    EXPECT_EQ(parsed.text, m.text);
}

// Pictures the HTML shows by "cid:" go with it in a multipart/related part, inline and
// with their Content-ID; files stay attached beside the text.
TEST(OutgoingMessage, PicturesGoWithTheHTMLInARelatedPart) {
    struct Case {
        const char* name;
        bool withFile;
    };
    // The same checks run with and without a file, to show that the file adds an outer layer and
    // changes nothing inside.
    for (const Case c : {Case{"pictures only", false}, Case{"pictures and a file", true}}) {
        auto m = sample();
        m.html = R"(<p>Logo: <img src="cid:logo@x"> and <img src="cid:chart.2@x"></p>)";
        OutgoingAttachment logo("logo.png", "image/png", "PNG-logo"), chart("chart.gif", "image/gif", "GIF-chart");
        // The content id, without angle brackets, is what the "cid:" address in the HTML refers
        // to.
        logo.contentID = "logo@x";
        chart.contentID = "chart.2@x";
        m.attachments = {logo, chart};
        // Put between the two pictures on purpose, so the builder has to tell pictures from files
        // one by one and cannot rely on their position.
        if (c.withFile) m.attachments.insert(m.attachments.begin() + 1, OutgoingAttachment("q.pdf", "application/pdf", "%PDF"));
        const std::string bytes = m.build();
        BuiltMessage built(bytes);
        const auto type = built.field("Content-Type")->value;

        // The alternative: the plain text, then the HTML with its pictures.
        std::string alternative = built.body, alternativeType = type;
        // With a file the top level is mixed and the alternative lies one level down as its first
        // part. After this block both cases continue with the same two variables.
        if (c.withFile) {
            ASSERT_TRUE(type.starts_with("multipart/mixed;")) << c.name;
            const auto mixed = MIMEParser::splitMultipart(built.body, boundaryOf(type));
            // The alternative and the file; a picture sorted wrongly would make it three.
            ASSERT_EQ(mixed.size(), 2u) << c.name;
            BuiltMessage file(mixed[1]);
            EXPECT_EQ(file.field("Content-Disposition")->value, "attachment; filename=\"q.pdf\"");
            EXPECT_EQ(file.field("Content-ID"), nullptr);
            BuiltMessage inner(mixed[0]);
            alternative = inner.body;
            alternativeType = inner.field("Content-Type")->value;
        }
        ASSERT_TRUE(alternativeType.starts_with("multipart/alternative;")) << c.name;
        const auto alternatives = MIMEParser::splitMultipart(alternative, boundaryOf(alternativeType));
        ASSERT_EQ(alternatives.size(), 2u) << c.name;
        EXPECT_EQ(BuiltMessage(alternatives[0]).field("Content-Type")->value, "text/plain; charset=utf-8");
        BuiltMessage related(alternatives[1]);
        const auto relatedType = related.field("Content-Type")->value;
        // The type parameter names the kind of the root part, which is the HTML.
        ASSERT_TRUE(relatedType.starts_with("multipart/related; type=\"text/html\"; boundary=\"rel-")) << relatedType;
        const auto inside = MIMEParser::splitMultipart(related.body, boundaryOf(relatedType));
        // The HTML first, then the pictures in the order they were attached.
        ASSERT_EQ(inside.size(), 3u) << c.name;
        EXPECT_EQ(BuiltMessage(inside[0]).field("Content-Type")->value, "text/html; charset=utf-8");
        BuiltMessage first(inside[1]), second(inside[2]);
        EXPECT_EQ(first.field("Content-ID")->value, "<logo@x>");
        EXPECT_EQ(first.field("Content-Disposition")->value, "inline; filename=\"logo.png\"");
        EXPECT_EQ(base64::decode(first.body), "PNG-logo");
        EXPECT_EQ(second.field("Content-ID")->value, "<chart.2@x>");

        // A reader shows both in place and lists only the file.
        const auto parsed = MIMEParser::parse(bytes);
        // The HTML must come back unchanged, with its "cid:" addresses still in it.
        EXPECT_EQ(parsed.html, m.html);
        std::vector<std::string> listed;
        for (const auto& a : parsed.listedAttachments()) listed.push_back(a.filename);
        EXPECT_EQ(listed, c.withFile ? std::vector<std::string>{"q.pdf"} : std::vector<std::string>{}) << c.name;
    }
}

TEST(OutgoingMessage, NonASCIIAndAwkwardFileNames) {
    // The name read back is the one given, except that CR and LF each turn into a blank.
    struct Case { std::string filename; std::string readBack; };
    const Case cases[] = {
        {"Résumé final.pdf", "Résumé final.pdf"},
        {"報告書 2025年 第3四半期 売上 まとめ 最終版 確定.xlsx", "報告書 2025年 第3四半期 売上 まとめ 最終版 確定.xlsx"},
        {"back\\slash.txt", "back\\slash.txt"},
        {"line\r\nbreak.txt", "line  break.txt"},
        {std::string(120, 'n') + " " + std::string(50, 'm') + ".txt", std::string(120, 'n') + " " + std::string(50, 'm') + ".txt"},
    };
    for (const auto& c : cases) {
        auto m = sample();
        m.attachments = {OutgoingAttachment(c.filename, "text/plain", "x")};
        // Only what a reader gets is checked, so the way a long or non-ASCII name is written in
        // the header may change without breaking this test.
        auto parsed = MIMEParser::parse(m.build());
        ASSERT_EQ(parsed.attachments.size(), 1u) << c.filename;
        EXPECT_EQ(parsed.attachments[0].filename, c.readBack);
    }
}

TEST(OutgoingMessage, JsonRoundTripAndForm) {
    auto m = sample();
    m.html = "<b>x</b>";
    m.inReplyTo = "p@x";
    m.references = {"r@x", "p@x"};
    // In JSON the date is the number of seconds since 2001, not since 1970 as in sample(). A half
    // has an exact binary form, so the number can be compared directly.
    m.date = Date::fromSince2001(12345.5);
    // The explicit length keeps the leading NUL. The three bytes 00 FF 10 become the four Base64
    // characters "AP8Q".
    m.attachments = {OutgoingAttachment("a.bin", "application/octet-stream", std::string("\0\xff\x10", 3)),
                     OutgoingAttachment("p.png", "image/png", "png")};
    m.attachments[1].contentID = "p@x";
    Json j = m;
    // An unset content id leaves the key out instead of writing null.
    EXPECT_FALSE(j.at("attachments")[0].contains("contentID"));
    EXPECT_EQ(j.at("attachments")[1].at("contentID"), "p@x");
    EXPECT_EQ(j.at("date"), 12345.5);
    EXPECT_EQ(j.at("attachments")[0].at("data"), "AP8Q");
    EXPECT_EQ(j.at("attachments")[0].at("id"), m.attachments[0].id);
    EXPECT_TRUE(uuid::isValid(m.attachments[0].id));
    EXPECT_EQ(m.attachments[0].id, text::asciiUpper(m.attachments[0].id));
    // The copy keeps the id and so stays equal, also in its hash. The second one has the same
    // name, type and data but an id of its own.
    OutgoingAttachment same = m.attachments[0], other("a.bin", "application/octet-stream", same.data);
    EXPECT_EQ(std::hash<OutgoingAttachment>()(same), std::hash<OutgoingAttachment>()(m.attachments[0]));
    EXPECT_NE(other, same);  // a fresh id for every new attachment, whatever its content
    // Goes through text and back, so losses in writing or parsing count too, not just those in the
    // conversion.
    EXPECT_EQ(json::parse(j.dump()).get<OutgoingMessage>(), m);

    // Unset optional fields leave no key behind.
    m.html.reset();
    m.inReplyTo.reset();
    j = m;
    EXPECT_FALSE(j.contains("html"));
    EXPECT_FALSE(j.contains("inReplyTo"));
    EXPECT_EQ(j.get<OutgoingMessage>(), m);
    // Null means the same as a missing key for these two fields, and an unknown key is ignored.
    j["html"] = nullptr;
    j["inReplyTo"] = nullptr;
    j["unknown"] = 1;
    EXPECT_EQ(j.get<OutgoingMessage>(), m);
}

TEST(OutgoingMessage, JsonReadingRules) {
    auto m = sample();
    m.attachments = {OutgoingAttachment("a.txt", "text/plain", "hello")};
    // Stays untouched; each check below edits its own copy.
    const Json good = m;
    {
        Json j = good;
        // The id is given in lower case and must equal the upper-case original, so reading brings
        // it into one form.
        j["attachments"][0]["id"] = text::asciiLower(m.attachments[0].id);
        EXPECT_EQ(j.get<OutgoingMessage>().attachments[0].id, m.attachments[0].id);  // read in either case
    }
    struct Case { const char* name; std::function<void(Json&)> edit; };
    // Each edit breaks one thing. The lists have to be present even when they are empty, and null
    // does not stand for an empty one. Missing keys, wrong types and unreadable ids or data must
    // all end in the same DecodeError, so a caller has one type to catch.
    const Case cases[] = {
        {"no references", [](Json& j) { j.erase("references"); }},
        {"no to", [](Json& j) { j.erase("to"); }},
        {"null cc", [](Json& j) { j["cc"] = nullptr; }},
        {"no bcc", [](Json& j) { j.erase("bcc"); }},
        {"no from", [](Json& j) { j.erase("from"); }},
        {"no subject", [](Json& j) { j.erase("subject"); }},
        {"no text", [](Json& j) { j.erase("text"); }},
        {"no messageID", [](Json& j) { j.erase("messageID"); }},
        {"no date", [](Json& j) { j.erase("date"); }},
        {"date as text", [](Json& j) { j["date"] = "2025-01-01"; }},
        {"html as number", [](Json& j) { j["html"] = 3; }},
        {"no attachments", [](Json& j) { j.erase("attachments"); }},
        {"attachment without id", [](Json& j) { j["attachments"][0].erase("id"); }},
        {"attachment id not a UUID", [](Json& j) { j["attachments"][0]["id"] = "1234"; }},
        {"attachment without data", [](Json& j) { j["attachments"][0].erase("data"); }},
        {"attachment data not Base64", [](Json& j) { j["attachments"][0]["data"] = "%%%"; }},
        {"attachment without mimeType", [](Json& j) { j["attachments"][0].erase("mimeType"); }},
        {"content id as number", [](Json& j) { j["attachments"][0]["contentID"] = 7; }},
        {"references not strings", [](Json& j) { j["references"] = {1}; }},
    };
    for (const auto& c : cases) {
        Json j = good;
        c.edit(j);
        EXPECT_THROW(j.get<OutgoingMessage>(), json::DecodeError) << c.name;
    }
}
