// Messages of the corpus that other mail readers show in one way: the subject, the sender,
// the body text and the files must come out as they show them.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "imap/MailDate.h"
#include "mime/MIMEParser.h"

namespace nimbra {
namespace {

std::string corpusFile(const std::string& name) {
    std::ifstream in(TANDOR_FIXTURES_DIR "/mime/corpus/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(ReaderAgreementTest, ShowsWhatOtherReadersShow) {
    struct Case {
        const char* file;
        std::optional<std::string> subject;
        std::vector<Address> from;
        std::optional<std::string> text;
        bool hasHTML;
        std::vector<std::string> files;
    };
    const Case cases[] = {
        // The label Python writes for GB2312, in the subject, the sender's name and the body.
        {"charset-eucgb2312-cn-label.eml", "\u5468\u672b\u805a\u9910\u5b89\u6392", {{"\u738b\u5c0f\u660e", "wang@example.cn"}},
         "\u5927\u5bb6\u597d\uff0c\u5468\u672b\u805a\u9910\u5b89\u6392\u5982\u4e0b\uff1a\u5468\u516d\u665a\u4e0a\u4e03\u70b9\u3002",
         false, {}},
        // GBK characters under a GB2312 label, as mailers send them.
        {"charset-gbk-under-gb2312-label.eml", "\u62a5\u4ef7\u5355", {{"Li Lei", "li@example.cn"}},
         "\u8bf7\u67e5\u6536\u9644\u4ef6\u3002\u4e02\r\n", false, {}},
        // Named text parts with no disposition: the first is the body, the next a file.
        {"named-text-parts-without-disposition.eml", "Scan job 4411", {{"Scanner", "scanner@office.example"}},
         "Your scan job 4411 finished: 3 pages.", false, {"log.txt"}},
        // Two inline text parts with file names: the first is the body, the second a file.
        {"inline-text-parts-with-filenames.eml", "notes and the draft", {{"Old Mailer", "old@mailer.example"}},
         "Here are my notes; the draft follows.", false, {"draft.txt"}},
        // Named renderings of an alternative are both the body.
        {"alternative-named-renderings.eml", "Named renderings", {{"Val", "val@example.org"}}, "Plain rendering.", true,
         {}},
        // After an HTML body, a named text part is a file, not the plain body.
        {"html-then-named-text.eml", "HTML body and a log", {{"Wes", "wes@example.org"}}, std::nullopt, true,
         {"build.log"}},
        // The parts of a digest are messages.
        {"list-digest.eml", "List Digest, Vol 12, Issue 3", {{"", "list-request@lists.example"}},
         "Today's Topics:\r\n\r\n   1. First topic (Hal)\r\n", false, {"attachment-1.eml"}},
        // A sender with a name and no address: the name, never an address to reply to.
        {"bounce-null-sender.eml", "Undelivered Mail Returned to Sender", {{"MAILER DAEMON", ""}},
         "This is the mail system at host relay.example.\r\n\r\nI'm sorry to have to inform you that your message "
         "could not\r\nbe delivered to one or more recipients.\r\n\r\n<nobody@nowhere.example>: host nowhere.example "
         "said: 550 No such user\r\n",
         false, {}},
        {"from-name-without-address.eml", "Name only", {{"Foo Bar", ""}}, "Sent from a form that left out the address.\r\n",
         false, {}},
        {"from-encoded-name-only.eml", "Encoded name without address", {{"Ren\u00e9 Dupont", ""}},
         "The sender gave a name only.\r\n", false, {}},
    };
    for (const auto& c : cases) {
        const auto parsed = MIMEParser::parse(corpusFile(c.file));
        EXPECT_EQ(parsed.headers.decoded("Subject"), c.subject) << c.file;
        EXPECT_EQ(parsed.headers.addresses("From"), c.from) << c.file;
        EXPECT_EQ(parsed.text, c.text) << c.file;
        EXPECT_EQ(parsed.html.has_value(), c.hasHTML) << c.file;
        std::vector<std::string> files;
        for (const auto& attachment : parsed.listedAttachments()) files.push_back(attachment.filename);
        EXPECT_EQ(files, c.files) << c.file;
    }
}

// One small message of each kind the outside testers found read wrongly.
TEST(ReaderAgreementTest, ReadsTheShapesOtherReadersRead) {
    // The separator line of an mbox file is no header block turned into text.
    const auto mbox = MIMEParser::parse(corpusFile("mbox-separator-first-line.eml"));
    EXPECT_EQ(mbox.headers.decoded("Subject"), "Saved from a mailbox file");
    EXPECT_EQ(mbox.headers.addresses("From"), (std::vector<Address>{{"Someone", "someone@example.com"}}));
    EXPECT_EQ(mbox.text, "The first line is the separator of the mbox file this came from.\r\n");

    // A subject in ISO-2022-JP words that each switch back to ASCII.
    const auto japanese = MIMEParser::parse(corpusFile("iso2022jp-adjacent-words.eml"));
    EXPECT_EQ(japanese.headers.decoded("Subject"), "\u30c6\u30b9\u30c8\u3067\u3059");

    // UTF-8 with one broken byte: one replacement character, the rest UTF-8.
    const auto broken = MIMEParser::parse(corpusFile("utf8-one-broken-byte.eml"));
    EXPECT_EQ(broken.text, "Viele Gr\u00fc\u00dfe aus K\ufffdln, und sch\u00f6ne Tage!\r\n");

    // Comments, a source route and spaced dots belong to no address; a second mailbox
    // without a comma and a second From field are dropped; a bare word is a recipient.
    const auto addresses = MIMEParser::parse(corpusFile("address-odd-forms.eml"));
    EXPECT_EQ(addresses.headers.addresses("From"), (std::vector<Address>{{"", "harley@argote.example"}}));
    EXPECT_EQ(addresses.headers.addresses("To"),
              (std::vector<Address>{{"", "a@b.example"}, {"", "c@d.example"}, {"", "baz"}}));
    EXPECT_EQ(addresses.headers.addresses("Cc"), (std::vector<Address>{{"Bob Dunite", "bob@extern.example"},
                                                                      {"Angles  Puglisi", "angles@a.example"}}));

    // A date written month first is read; an impossible time gives no date.
    const auto monthFirst = MIMEParser::parse(corpusFile("date-month-first.eml"));
    const auto read = parseMailDate(monthFirst.headers.raw("Date").value_or(""));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->secondsSince1970, 1017813360);
    const auto impossible = MIMEParser::parse(corpusFile("date-impossible-time.eml"));
    EXPECT_EQ(parseMailDate(impossible.headers.raw("Date").value_or("")), std::nullopt);

    // A stray quote in one parameter leaves the file's name after it readable.
    const auto quote = MIMEParser::parse(corpusFile("param-unbalanced-quote.eml"));
    ASSERT_EQ(quote.listedAttachments().size(), 1u);
    EXPECT_EQ(quote.listedAttachments()[0].filename, "Newsletter.pdf");
    EXPECT_EQ(quote.listedAttachments()[0].mimeType, "application/pdf");

    // The plain parts beside the HTML are shown, in order; the plain rendering is not.
    const auto beside = MIMEParser::parse(corpusFile("html-with-plain-parts-beside.eml"));
    std::vector<std::string> shown;
    for (const auto& part : beside.shownParts)
        shown.push_back((part.isHTML ? *beside.html : *beside.text).substr(part.offset, part.length));
    EXPECT_EQ(shown, (std::vector<std::string>{"*** Scanned by the office firewall: no threats found. ***",
                                               "<p><b>Good Morning,</b> here are the figures.</p>",
                                               "--\r\nSent from my iPhone"}));
}

}  // namespace
}  // namespace nimbra
