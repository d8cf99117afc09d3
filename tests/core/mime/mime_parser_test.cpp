/*
 * Feeds hand-written messages to MIMEParser and checks what comes out: the joined plain and HTML
 * text, the attachments, the header fields and the order in which a reader shows the parts. Most
 * tests go through parse, which flattens the tree of parts into one result. How a multipart body
 * is split and how the number of parts is bounded are checked a level lower, through
 * splitMultipart and parsePart. Table-driven tests print a case's label with a mismatch, because
 * one loop runs the whole table. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include "mime/MIMEParser.h"

namespace nimbra {
namespace {

// Keeps the attachments' order, so one comparison checks count, order and names together.
std::vector<std::string> filenames(const std::vector<Attachment>& attachments) {
    std::vector<std::string> names;
    for (const auto& a : attachments) names.push_back(a.filename);
    return names;
}

TEST(MIMEParserTest, SingleParts) {
    struct Case {
        const char* label;
        std::string message;
        // std::nullopt would mean that the message has no text part, while an empty string means
        // it has one with nothing in it. A message that is all header gives the second.
        std::optional<std::string> text;
    };
    // Byte E9 alone is not valid UTF-8, yet with no charset named it must still come out as an
    // accented e. In the base64 cases, "aGVs" and "bG8=" decode to "hel" and "lo" across the line
    // break, while a lone "Q" carries 6 bits, less than one byte, so the raw text is kept.
    const Case cases[] = {
        {"no content type is text/plain", "Subject: a\r\n\r\nHello caf\xE9", "Hello caf\u00e9"},
        {"LF LF before CR LF CR LF", "Subject: a\n\nbody\r\n\r\nmore", "body\r\n\r\nmore"},
        {"no blank line: all header", "Subject: a\r\nX: b", ""},
        {"starts with a line break: no header fields", "\r\nX-Not-A-Header: body\r\n", "X-Not-A-Header: body\r\n"},
        {"charset parameter", "Content-Type: text/plain; charset=koi8-r\r\n\r\n\xF0\xD2\xC9", "\u041f\u0440\u0438"},
        {"quoted-printable", "Content-Transfer-Encoding: Quoted-Printable\r\n\r\ncaf=C3=A9=\r\n!", "caf\u00e9!"},
        {"base64 with line breaks", "Content-Transfer-Encoding: base64\r\n\r\naGVs\r\nbG8=\r\n", "hello"},
        {"undecodable base64 kept raw", "Content-Transfer-Encoding: base64\r\n\r\nQ", "Q"},
        {"unknown transfer encoding kept raw", "Content-Transfer-Encoding: x-uuencode\r\n\r\nbegin", "begin"},
    };
    for (const auto& c : cases) {
        auto parsed = MIMEParser::parse(c.message);
        EXPECT_EQ(parsed.text, c.text) << c.label;
        EXPECT_EQ(parsed.html, std::nullopt) << c.label;
        // Content whose transfer encoding cannot be undone stays body text; it does not turn into
        // a file.
        EXPECT_TRUE(parsed.attachments.empty()) << c.label;
    }
    // The leading LF already ends the header, so the Subject line after it belongs to the body.
    EXPECT_TRUE(MIMEParser::parse("\nSubject: x\n").headers.fields.empty());
}

// The line break before a delimiter belongs to the delimiter, not to the part. So
// "two\r\n\r\n--b--" gives "two\r\n": one CR LF is the part's own, the other goes with the
// delimiter line.
TEST(MIMEParserTest, SplitMultipart) {
    struct Case {
        const char* label;
        std::string body;
        std::vector<std::string_view> parts;
    };
    // An empty part and no part differ by one line break. In "--b\r\n\r\n--b" the second CR LF
    // leads the next delimiter and leaves an empty part between; in "--b\r\n--b" nothing is left
    // over, so no part is made. An unterminated last part keeps its final LF, since no delimiter
    // claims it.
    const Case cases[] = {
        {"preamble and epilogue dropped, CR LF before delimiters removed",
         "preamble\r\n--b\r\none\r\n--b\r\ntwo\r\n\r\n--b--\r\nepilogue", {"one", "two\r\n"}},
        {"blanks after the delimiter", "--b  \t\r\none\r\n--b \r\ntwo\r\n--b--  \r\n", {"one", "two"}},
        {"delimiter followed by a letter is not a boundary", "--b\r\none\r\n--bx\r\n--b1\r\n--b--", {"one\r\n--bx\r\n--b1"}},
        {"longer boundary after a dash is not a boundary", "--b\r\none\r\n--b-inner\r\nx\r\n--b--", {"one\r\n--b-inner\r\nx"}},
        {"delimiter mid-line is not a boundary", "--b\r\na --b\r\n--b--", {"a --b"}},
        {"unterminated: last part runs to the end", "--b\nfirst\n--b\nlast line\n", {"first", "last line\n"}},
        {"empty part kept", "--b\r\n\r\n--b\r\nx\r\n--b--", {"", "x"}},
        {"delimiter lines one after the other: no part between", "--b\r\n--b\n--b\r\nx\r\n--b\r\n--b--", {"x"}},
        {"no delimiter at all", "just text", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(MIMEParser::splitMultipart(c.body, "b"), c.parts) << c.label;
}

TEST(MIMEParserTest, Alternatives) {
    auto parsed = MIMEParser::parse(
        "Content-Type: multipart/alternative; boundary=\"XX\"\r\n\r\n"
        "--XX\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nPlain\r\n"
        "--XX\r\nContent-Type: text/html\r\n\r\n<p>Rich</p>\r\n--XX--\r\n");
    // Both renderings are kept side by side; which of them a reader shows is decided in
    // shownParts, tested below.
    EXPECT_EQ(parsed.text, "Plain");
    EXPECT_EQ(parsed.html, "<p>Rich</p>");
}

TEST(MIMEParserTest, JoinsEveryBodyPart) {
    auto parsed = MIMEParser::parse(
        "Content-Type: multipart/mixed; boundary=b\n\n"
        "--b\nContent-Type: text/plain\n\none\n--b\nContent-Disposition: inline\n\ntwo\n"
        "--b\nContent-Type: text/html\n\n<i>a</i>\n--b\nContent-Type: text/html\n\n<i>b</i>\n--b--\n");
    // Plain parts are joined with LF and HTML parts with <br>, so neighbours do not run together
    // on screen. The part with only a Content-Disposition has no type and counts as plain text.
    EXPECT_EQ(parsed.text, "one\ntwo");
    EXPECT_EQ(parsed.html, "<i>a</i><br><i>b</i>");
}

// What a reader shows of a message with HTML: every HTML part and every plain part that is
// not just the plain rendering of an HTML part, in the message's order.
TEST(MIMEParserTest, ShownPartsKeepTheMessageOrder) {
    struct Case {
        const char* label;
        std::string message;
        std::vector<std::pair<bool, std::string>> shown;  // is HTML, the part's text
    };
    // A plain part is left out only when it is the alternative to HTML within the same
    // multipart/alternative, however deep that HTML sits (here inside multipart/related). A footer
    // beside the HTML within the rendering stays, and so does an alternative that offers no HTML,
    // even if the message has HTML elsewhere.
    const Case cases[] = {
        {"a plain part after the HTML",
         "Content-Type: multipart/mixed; boundary=m\n\n--m\nContent-Type: text/html\n\n<p>Notice</p>\n"
         "--m\nContent-Type: text/plain\n\nGood Morning\n--m--\n",
         {{true, "<p>Notice</p>"}, {false, "Good Morning"}}},
        {"a notice, the alternative, a footer",
         "Content-Type: multipart/mixed; boundary=m\n\n--m\nContent-Type: text/plain\n\nNotice\n"
         "--m\nContent-Type: multipart/alternative; boundary=a\n\n--a\nContent-Type: text/plain\n\nPlain\n"
         "--a\nContent-Type: multipart/related; boundary=r\n\n--r\nContent-Type: text/html\n\n<p>Rich</p>\n--r--\n--a--\n"
         "--m\nContent-Type: text/plain\n\nFooter\n--m--\n",
         {{false, "Notice"}, {true, "<p>Rich</p>"}, {false, "Footer"}}},
        {"an alternative's rendering that holds a footer of its own",
         "Content-Type: multipart/alternative; boundary=a\n\n--a\nContent-Type: text/plain\n\nPlain\n"
         "--a\nContent-Type: multipart/mixed; boundary=m\n\n--m\nContent-Type: text/html\n\n<p>Rich</p>\n"
         "--m\nContent-Type: text/plain\n\nSent from my phone\n--m--\n--a--\n",
         {{true, "<p>Rich</p>"}, {false, "Sent from my phone"}}},
        {"an alternative without HTML is shown",
         "Content-Type: multipart/mixed; boundary=m\n\n--m\nContent-Type: multipart/alternative; boundary=a\n\n"
         "--a\nContent-Type: text/plain\n\nPlain\n--a\nContent-Type: text/enriched\n\n<bold>x</bold>\n--a--\n"
         "--m\nContent-Type: text/html\n\n<p>Rich</p>\n--m--\n",
         {{false, "Plain"}, {true, "<p>Rich</p>"}}},
    };
    for (const auto& c : cases) {
        const auto parsed = MIMEParser::parse(c.message);
        std::vector<std::pair<bool, std::string>> shown;
        // The offset counts into parsed.html or parsed.text, depending on isHTML, so offsets of
        // the two kinds cannot be compared: in the first case both parts start at 0 of their own
        // string. The message's order is the order of shownParts itself. A change to how parts are
        // joined has to move the offsets too.
        for (const auto& part : parsed.shownParts)
            shown.emplace_back(part.isHTML, (part.isHTML ? *parsed.html : *parsed.text).substr(part.offset, part.length));
        EXPECT_EQ(shown, c.shown) << c.label;
    }
}

// The blank line directly after the delimiter ends an empty header, so a first line with a colon
// in it must stay body text.
TEST(MIMEParserTest, PartWithoutHeaderFieldsIsPlainText) {
    auto parsed = MIMEParser::parse(
        "Content-Type: multipart/mixed; boundary=b\r\n\r\n"
        "--b\r\n\r\nFirst line: looks like a header\r\nsecond line\r\n"
        "--b\r\nContent-Type: text/plain\r\n\r\nnext\r\n--b--\r\n");
    // Inside the part CR LF is untouched; the bare LF before "next" is the joiner, as the CR LF
    // before the delimiter was removed.
    EXPECT_EQ(parsed.text, "First line: looks like a header\r\nsecond line\nnext");
    EXPECT_TRUE(parsed.attachments.empty());
}

TEST(MIMEParserTest, Attachments) {
    auto parsed = MIMEParser::parse(
        "Content-Type: multipart/mixed; boundary=b\r\n\r\n"
        "--b\r\nContent-Type: text/plain\r\nContent-Disposition: inline; filename=shown.txt\r\n\r\nshown\r\n"
        "--b\r\nContent-Type: text/plain; name=notes.txt\r\n\r\nnotes\r\n"
        "--b\r\nContent-Type: text/plain\r\nContent-Disposition: attachment\r\n\r\nattached\r\n"
        "--b\r\nContent-Type: application/pdf\r\nContent-Transfer-Encoding: base64\r\n\r\nJVBERg==\r\n"
        "--b\r\nContent-Type: message/rfc822\r\n\r\nSubject: inner\r\n\r\nhi\r\n"
        "--b\r\nContent-Type: weird\r\n\r\nw\r\n"
        "--b\r\nContent-Type: application/octet-stream; name=empty.bin\r\n\r\n"
        "--b\r\nContent-Type: application/octet-stream\r\nContent-Disposition: attachment;\r\n"
        " filename*0*=utf-8''%C3%A9;\r\n filename*1=\"t\xC3\xA9.doc\"\r\n\r\nd\r\n--b--\r\n");
    // "weird" has no subtype: an invalid type, read as text/plain.
    EXPECT_EQ(parsed.text, "shown\nw");
    // The number in a made-up name is the attachment's place in the list, counted from 1 and
    // including named ones: notes.txt is the first, so the next is attachment-2. The extension
    // comes from the subtype, with eml for message/rfc822. The part named empty.bin has no content
    // and gives no attachment. The last name is put together from two numbered segments, one
    // percent-encoded and one raw UTF-8.
    EXPECT_EQ(filenames(parsed.attachments),
              (std::vector<std::string>{"notes.txt", "attachment-2.plain", "attachment-3.pdf", "attachment-4.eml",
                                        "\u00e9t\u00e9.doc"}));
    EXPECT_EQ(parsed.attachments[2].data, "%PDF");
    // An attached message is kept whole as a file; its own text "hi" does not join the body text
    // above.
    EXPECT_EQ(parsed.attachments[3].data, "Subject: inner\r\n\r\nhi");
    // Ids count from 0, unlike the numbers in the made-up names.
    for (std::size_t i = 0; i < parsed.attachments.size(); ++i) EXPECT_EQ(parsed.attachments[i].id, std::int64_t(i));
}

TEST(MIMEParserTest, InlineImagesAndListedAttachments) {
    auto parsed = MIMEParser::parse(
        "Content-Type: multipart/related; boundary=r\r\n\r\n"
        "--r\r\nContent-Type: text/html\r\n\r\n<img src=\"cid:logo@x\"><img src=\"cid:other\">\r\n"
        "--r\r\nContent-Type: image/png\r\nContent-ID: <logo@x>\r\n\r\nPNG1\r\n"
        "--r\r\nContent-Type: image/png\r\nContent-ID: < unused@x >\r\n\r\nPNG2\r\n"
        "--r\r\nContent-Type: image/png\r\nContent-ID: <other>\r\nContent-Disposition: attachment\r\n\r\nPNG3\r\n"
        "--r\r\nContent-Type: image/png\r\nContent-ID: <>\r\n\r\nPNG4\r\n"
        "--r\r\nContent-Type: text/calendar; method=REQUEST\r\nContent-Disposition: attachment; filename=i.ics\r\n\r\n"
        "BEGIN:VCALENDAR\r\n--r--\r\n");
    // An ASSERT, because the lines below index up to attachments[3].
    ASSERT_EQ(parsed.attachments.size(), 5u);
    EXPECT_TRUE(parsed.attachments[0].isInline);
    EXPECT_EQ(parsed.attachments[0].contentID, "logo@x");
    // No HTML refers to this image, yet its Content-ID makes it inline; the blanks inside the
    // angle brackets are trimmed.
    EXPECT_TRUE(parsed.attachments[1].isInline);
    EXPECT_EQ(parsed.attachments[1].contentID, "unused@x");
    // The HTML does refer to "other", but an explicit attachment disposition outweighs that.
    EXPECT_FALSE(parsed.attachments[2].isInline);
    EXPECT_FALSE(parsed.attachments[3].isInline);  // an empty Content-ID refers to nothing
    EXPECT_EQ(parsed.attachments[3].contentID, std::nullopt);
    // Left out are the image the HTML shows and the calendar part, although both are in
    // attachments. The inline image that nothing refers to is listed, or the user would have no
    // way to reach it. Names keep their number from the full list, so this one starts at 2.
    EXPECT_EQ(filenames(parsed.listedAttachments()),
              (std::vector<std::string>{"attachment-2.png", "attachment-3.png", "attachment-4.png"}));
}

// A multipart nested `levels` deep below the message, with a text part at the bottom.
std::string nested(int levels) {
    std::string head, tail;
    for (int i = 0; i < levels; ++i) {
        // Each level needs a boundary of its own, or an outer split would cut at an inner
        // delimiter. From level 10 on, "--b1" is also the start of "--b10", so these messages rely
        // on a delimiter matching as a whole.
        head += "Content-Type: multipart/mixed; boundary=\"b" + std::to_string(i) + "\"\r\n\r\n--b" + std::to_string(i) + "\r\n";
        // Prepending puts the innermost closing delimiter first: two levels end in "--b1--" and
        // then "--b0--".
        tail = "\r\n--b" + std::to_string(i) + "--\r\n" + tail;
    }
    return head + "Content-Type: text/plain\r\n\r\ndeep" + tail;
}

TEST(MIMEParserTest, NestingDepth) {
    // The multipart at depth 11 is still expanded; one at depth 12 is a leaf that
    // contributes nothing, not even an attachment.
    auto kept = MIMEParser::parse(nested(12));
    // Twelve levels put multiparts at depths 0 to 11 and the text at 12; a thirteenth puts a
    // multipart at depth 12.
    EXPECT_EQ(kept.text, "deep");
    auto dropped = MIMEParser::parse(nested(13));
    EXPECT_EQ(dropped.text, std::nullopt);
    EXPECT_TRUE(dropped.attachments.empty());
}

TEST(MIMEParserTest, MultipartWithoutBoundaryGivesNothing) {
    auto parsed = MIMEParser::parse("Content-Type: multipart/mixed\r\n\r\n--b\r\n\r\ntext\r\n--b--\r\n");
    EXPECT_EQ(parsed.text, std::nullopt);
    EXPECT_TRUE(parsed.attachments.empty());
}

// Counts the part itself along with everything below it, so a leaf gives 1 and the root is part of
// every total compared below.
std::size_t partCount(const MIMEPart& part) {
    std::size_t count = 1;
    for (const auto& child : part.children) count += partCount(child);
    return count;
}

TEST(MIMEParserTest, ManyPartsAreBounded) {
    // Four megabytes of empty parts (a delimiter line and a blank line each): the parts past
    // the bound are one opaque part holding the rest of the body, not a million parts.
    const std::string head = "Content-Type: multipart/mixed; boundary=b\r\n\r\n";
    // Each round adds 7 bytes, which makes about 599,000 parts.
    std::string message = head;
    while (message.size() < 4 * 1024 * 1024) message += "--b\r\n\r\n";
    auto root = MIMEParser::parsePart(message, 0);
    // The root uses up one of maxParts, so maxParts - 1 empty parts follow and then the one that
    // holds the rest. With a bound of 3 that would be the root, two parts and the rest, 4 in all,
    // and the rest would start 2 * 7 + 5 = 19 bytes into the body, after the third delimiter line.
    ASSERT_EQ(partCount(root), MIMEParser::maxParts + 1);
    const MIMEPart& rest = root.children.back();
    EXPECT_EQ(rest.contentType, "application/octet-stream");
    // The rest starts with the blank line of the first part past the bound.
    EXPECT_EQ(rest.content.size(), message.size() - head.size() - ((MIMEParser::maxParts - 1) * 7 + 5));
    EXPECT_TRUE(root.children.front().content.empty());

    auto parsed = MIMEParser::parse(message);
    // The empty parts give no attachments, so the rest is the only one.
    ASSERT_EQ(parsed.attachments.size(), 1u);
    EXPECT_EQ(parsed.attachments[0].data, rest.content);

    // Delimiter lines alone, one after the other, hold no part at all.
    std::string delimiters = head;
    while (delimiters.size() < 4 * 1024 * 1024) delimiters += "--b\r\n";
    EXPECT_EQ(partCount(MIMEParser::parsePart(delimiters, 0)), 1u);

    // Nested multiparts share one bound: the first inner multipart takes what is left.
    std::string nestedParts = "Content-Type: multipart/mixed; boundary=outer\r\n\r\n";
    for (int i = 0; i < 3; ++i) {
        nestedParts += "--outer\r\nContent-Type: multipart/mixed; boundary=in\r\n\r\n";
        // The 2000 parts must be enough to use up the bound inside the first inner multipart. If
        // maxParts grows well beyond that, this count has to grow too, or the second inner
        // multipart would be expanded as well.
        for (int k = 0; k < 2000; ++k) nestedParts += "--in\r\nContent-Type: text/plain\r\n\r\nx\r\n";
        nestedParts += "--in--\r\n";
    }
    nestedParts += "--outer--\r\n";
    auto nestedRoot = MIMEParser::parsePart(nestedParts, 0);
    // Two parts may go past the bound: the rest of the first inner multipart and the rest of the
    // outer one.
    EXPECT_LE(partCount(nestedRoot), MIMEParser::maxParts + 2);
    ASSERT_EQ(nestedRoot.children.size(), 2u);  // the first inner multipart, then the rest
    EXPECT_EQ(nestedRoot.children[1].contentType, "application/octet-stream");
    // The rest is raw body text: the second inner multipart's header is still in it, unread.
    EXPECT_TRUE(nestedRoot.children[1].content.starts_with("Content-Type: multipart/mixed; boundary=in\r\n\r\n--in"));
}

TEST(MIMEParserTest, MalformedButCommonShapes) {
    struct Case {
        const char* label;
        std::string message;
        std::optional<std::string> text;
        std::vector<std::string> fieldNames;
    };
    // A line without a colon ends the header and is itself the first line of the body. The mbox
    // separator has no colon here either, so without its own exception the whole message would
    // become body text with no fields.
    const Case cases[] = {
        {"type without subtype is plain text", "Content-Type: text; charset=us-ascii\r\n\r\nhello", "hello",
         {"Content-Type"}},
        {"type with two slashes is plain text", "Content-Type: text/html/x\r\n\r\n<b>", "<b>", {"Content-Type"}},
        {"line without a colon starts the body", "Subject: a\r\nnot a header\r\nTo: b@c.org\r\n\r\nbody",
         "not a header\r\nTo: b@c.org\r\n\r\nbody", {"Subject"}},
        {"first line without a colon: all body", "Hello there\nSubject: x\n", "Hello there\nSubject: x\n", {}},
        {"a message saved from an mbox file", "From someone@example.com Sat Jan 3 1996\nFrom: a@b.org\nSubject: s\n\nbody",
         "body", {"From", "Subject"}},
        {"continuation lines stay in the header", "Subject: a\r\n b\r\n\tc\r\nTo: d@e.org\r\n\r\nx", "x",
         {"Subject", "To"}},
        {"LF then CR LF is a blank line", "Subject: a\n\r\nbody", "body", {"Subject"}},
        {"multipart part without header fields or blank line",
         "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nHello\r\n--b\r\nContent-Type: text\r\n\r\nthere\r\n--b--",
         "Hello\nthere", {"Content-Type"}},
        {"delimiter lines one after the other hold no empty text",
         "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n--b\r\n--b\r\n--b--\r\n", std::nullopt,
         {"Content-Type"}},
    };
    for (const auto& c : cases) {
        auto parsed = MIMEParser::parse(c.message);
        EXPECT_EQ(parsed.text, c.text) << c.label;
        EXPECT_TRUE(parsed.attachments.empty()) << c.label;
        std::vector<std::string> names;
        for (const auto& field : parsed.headers.fields) names.push_back(field.name);
        EXPECT_EQ(names, c.fieldNames) << c.label;
    }
    // Header blocks read on their own (as fetched from the server) stop at the same line.
    EXPECT_EQ(MIMEHeaders("Subject: a\r\ngarbage\r\nFrom: x@y.org\r\n").fields.size(), 1u);
}

// Direction controls make "invoice" U+202E "fdp.exe" show as "invoiceexe.pdf": names lose
// them however the sender wrote the name, and a name made only of them counts as none.
TEST(MIMEParserTest, AttachmentNamesLoseDirectionControls) {
    struct Case {
        const char* label;
        std::string disposition;  // the Content-Disposition line's value
        std::string name;
    };
    // Literals are split after some escapes because a hex escape takes in every hex digit that
    // follows: "\xAE" directly before "fdp" would swallow the f. The neighbours case holds
    // characters close to the removed ones, such as U+200D and U+202F, and a Hebrew letter. A name
    // of controls alone must be stripped before the check for a missing name.
    const Case cases[] = {
        {"raw UTF-8", "attachment; filename=\"invoice\xE2\x80\xAE" "fdp.exe\"", "invoicefdp.exe"},
        {"parameter encoding", "attachment; filename*=UTF-8''invoice%E2%80%AEfdp.exe", "invoicefdp.exe"},
        {"encoded word", "attachment; filename=\"=?UTF-8?B?aW52b2ljZeKArmZkcC5leGU=?=\"", "invoicefdp.exe"},
        {"every control",
         "attachment; filename=\"a\xE2\x80\x8E\xE2\x80\x8F\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD"
         "\xE2\x81\xA6\xE2\x81\xA7\xE2\x81\xA8\xE2\x81\xA9" "b.txt\"",
         "ab.txt"},
        {"neighbours stay", "attachment; filename=\"\xE2\x80\x8D\xE2\x80\xAF\xE2\x81\xA0\xD7\xA9.txt\"",
         "\xE2\x80\x8D\xE2\x80\xAF\xE2\x81\xA0\xD7\xA9.txt"},
        {"only controls", "attachment; filename=\"\xE2\x80\xAE\xE2\x81\xA6\"", "attachment-1.octet-stream"},
    };
    for (const auto& c : cases) {
        const auto parsed = MIMEParser::parse(
            "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\nHi\r\n"
            "--b\r\nContent-Type: application/octet-stream\r\nContent-Disposition: " +
            c.disposition + "\r\n\r\nMZ\r\n--b--\r\n");
        ASSERT_EQ(parsed.attachments.size(), 1u) << c.label;
        EXPECT_EQ(parsed.attachments[0].filename, c.name) << c.label;
    }
}

TEST(ParsedMessageTest, PlainText) {
    ParsedMessage blank;
    // Text of nothing but white space counts as missing, so the HTML is used, with its tags
    // removed and its entities decoded.
    blank.text = " \r\n\t\n";
    blank.html = "<p>Hi &amp; bye</p>";
    EXPECT_EQ(blank.plainText(), "Hi & bye");
    ParsedMessage plain;
    plain.text = "  kept as is \n";
    plain.html = "<p>ignored</p>";
    // Text that has content is returned untrimmed.
    EXPECT_EQ(plain.plainText(), "  kept as is \n");
    blank.html.reset();
    // With no HTML to fall back on, the result is empty rather than the blank text.
    EXPECT_EQ(blank.plainText(), "");
}

}  // namespace
}  // namespace nimbra
