// Prompt context: quoted history, the cut marker and the conversation transcript.
#include <gtest/gtest.h>

#include "ai/Assistant.h"
#include "ai/AssistantContext.h"
#include "support/FixtureMail.h"

namespace nimbra {
namespace {

using testing::FixtureMail;

// Each row has a label that is printed when it fails, since the inputs alone are hard to tell
// apart.
TEST(StripQuotedReply, Cases) {
    struct Case {
        const char* what;
        std::string in;
        std::string out;
    };
    // Two kinds of rule are mixed here. A line starting with > is dropped alone and reading goes
    // on after it, while an attribution, an original-message line or a long enough run of
    // underscores ends the text, so "after" is lost in the third row. Line breaks are unified to
    // LF, and only the outer edges of the result are trimmed.
    const Case cases[] = {
        {"quoted lines dropped", "Yes.\n> earlier\n>> older\nThanks", "Yes.\nThanks"},
        {"indented quote dropped", "Yes.\n   > earlier", "Yes."},
        {"attribution ends the text", "Fine.\n\nOn Tue, 3 Mar 2026, Dana wrote:\n> hi\nafter", "Fine."},
        {"On without wrote: stays", "On Tuesday we meet.\nOk", "On Tuesday we meet.\nOk"},
        {"original message ends even when indented", "See below.\n  -----Original Message-----\nFrom: x", "See below."},
        {"underscores end", "Hi\n________________________________\nFrom: y", "Hi"},
        {"31 underscores do not", "Hi\n_______________________________\nx", "Hi\n_______________________________\nx"},
        {"everything quoted", "> a\n> b", ""},
        {"CR LF and CR become LF", "a\r\nb\rc", "a\nb\nc"},
        {"Unicode line breaks", "a\u2028b\u2029c\u0085d", "a\nb\nc\nd"},
        {"outer blank lines trimmed", "\n\n  hi there  \n\n", "hi there"},
        {"inner lines kept untrimmed", "a\n  b  \nc", "a\n  b  \nc"},
    };
    for (const Case& c : cases) EXPECT_EQ(stripQuotedReply(c.in), c.out) << c.what;
}

TEST(Clip, CountsCharactersNotBytes) {
    // Five characters but six bytes, so a limit counted in bytes would cut here.
    EXPECT_EQ(clip("héllo", 5), "héllo");
    EXPECT_EQ(clip("héllo!", 5), "héllo\n[message cut here: 1 more characters not shown]");
    // A flag is one character of two code points.
    EXPECT_EQ(clip("\U0001F1EB\U0001F1F7ab", 2), "\U0001F1EB\U0001F1F7a\n[message cut here: 1 more characters not shown]");
    // Nothing was left out, so no marker is added even with a limit of zero.
    EXPECT_EQ(clip("", 0), "");
}

// The assistant shares the mail object with the test, so messages added after construction are
// seen and the calls it makes can be counted.
class Transcript : public ::testing::Test {
protected:
    // Must stay declared before the assistant, whose initializer uses it.
    std::shared_ptr<FixtureMail> mail = std::make_shared<FixtureMail>();
    Assistant assistant{mail, ClaudeClient("k", "m"), std::make_shared<testing::FixedClock>()};
};

TEST_F(Transcript, RendersEachMessageWithoutQuotedHistory) {
    const auto thread = mail->threadOf("acc-work", "t-deck");
    ASSERT_TRUE(thread);
    const std::string t = assistant.transcript(*thread, 12000);
    // Searching backwards from position 0 can match only at the start, so this checks a prefix.
    // The heading has the newest message's subject, while the messages run from the oldest, sent
    // 50 hours before the fixture's present.
    EXPECT_EQ(t.rfind("Subject: Re: Q3 deck\n\nFrom: Dana Kim <dana@work.example>\nTo: Robin Vale <robin@work.example>\n"
                      "Date: 2026-03-03T12:00:00Z\n\nHi Robin, can you send the Q3 deck?\n\n---\n\n",
                      0),
              0u)
        << t;
    // The reply also held an attribution and a quote; the separator right after its first sentence
    // shows both were removed.
    EXPECT_NE(t.find("Sure, I will have it ready by Thursday.\n\n---\n\n"), std::string::npos);
    EXPECT_EQ(t.find("> can you send"), std::string::npos);
    EXPECT_NE(t.find("Please send the Q3 deck by Friday noon."), std::string::npos);
}

TEST_F(Transcript, FallsBackToDownloadThenSnippet) {
    // This message has no stored file, but the fixture can deliver it by download.
    const std::string contract = assistant.transcript(*mail->threadOf("acc-work", "t-contract"), 100);
    EXPECT_NE(contract.find("Please review and sign the contract by March 10."), std::string::npos);
    // Here the download throws, and the snippet takes the place of the body.
    const std::string lunch = assistant.transcript(*mail->threadOf("acc-work", "t-lunch"), 100);
    EXPECT_NE(lunch.find("From: Sam <sam@work.example>\nTo: Robin Vale <robin@work.example>\nDate: "),
              std::string::npos);
    EXPECT_NE(lunch.find("\n\nLunch at noon tomorrow?"), std::string::npos);
    // The fixture logs a download before it can fail, so the contract and the lunch message count
    // one each.
    EXPECT_EQ(mail->calls.size(), 2u) << "one download attempt per unreadable message";
}

TEST_F(Transcript, HTMLBodiesCutsAndEmptyThreads) {
    // "Your invoice" is exactly 12 characters, so the cut falls right behind it, counted after the
    // HTML tags are gone.
    const std::string invoice = assistant.transcript(*mail->threadOf("acc-work", "t-invoice"), 12);
    EXPECT_NE(invoice.find("From: billing@vendor.example\n"), std::string::npos) << "a sender without a name";
    mail->add("acc-work", FolderRole::inbox, "t-bare", "Bare", Address{"", "a@x.example"},
              {Address{"", "b@x.example"}, Address{"Cy", "c@x.example"}}, 1, "Hello");
    EXPECT_NE(assistant.transcript(*mail->threadOf("acc-work", "t-bare"), 100).find("\nTo: b@x.example, Cy <c@x.example>\n"),
              std::string::npos);
    EXPECT_NE(invoice.find("Your invoice\n[message cut here: "), std::string::npos) << invoice;

    // A summary that matches no message still yields its subject line.
    ThreadSummary none;
    none.accountID = "acc-work";
    none.threadKey = "no-such-thread";
    none.subject = "Ghost";
    EXPECT_EQ(assistant.transcript(none, 100), "Subject: Ghost\n\n");

    // Copies in the trash are left out.
    EXPECT_EQ(assistant.transcript(*mail->threadOf("acc-home", "t-spam"), 100), "Subject: You won\n\n");
}

// Stripping the quotes would leave nothing of this body, so the transcript keeps the original text
// instead of showing an empty message.
TEST_F(Transcript, AllQuotedBodyIsShownWhole) {
    mail->add("acc-work", FolderRole::inbox, "t-quoted", "Fwd", Address{"Dana Kim", "dana@work.example"}, {}, 1, "> only quoted\n> text");
    const std::string t = assistant.transcript(*mail->threadOf("acc-work", "t-quoted"), 100);
    EXPECT_NE(t.find("> only quoted\n> text"), std::string::npos) << t;
}

}  // namespace
}  // namespace nimbra
