// Reading and cleaning what the model answers: quick replies, subject lines, and the
// messages that ask for a draft.
#include <gtest/gtest.h>

#include "ai/AIError.h"
#include "ai/Drafting.h"
#include "ai/QuickReplies.h"
#include "ai/Summaries.h"

namespace nimbra {
namespace {

TEST(QuickReplies, CleanedAndCapped) {
    struct Case {
        std::string text;
        std::vector<std::string> replies;
    };
    // Blank entries are dropped before the cap of three applies. In the fourth row, capping first
    // would keep only "x" out of "", "x" and " ", but the result is x, y and z.
    const Case cases[] = {
        {R"({"replies": []})", {}},
        {R"({"replies": ["a", "b", "c", "d", "e"]})", {"a", "b", "c"}},
        {R"({"replies": ["  Sounds good.\n", " \n\t "]})", {"Sounds good."}},
        {R"({"replies": ["", "x", " ", "y", "z", "w"]})", {"x", "y", "z"}},
        {R"({"replies": ["ok"], "extra": 1})", {"ok"}},
    };
    for (const Case& c : cases) EXPECT_EQ(readQuickReplies(c.text), c.replies) << c.text;
}

// A reply far longer than a quick one is cut after its last whole word within the limit,
// or within a character when it has no blank, and the ellipsis shows where.
TEST(QuickReplies, LongOnesAreCutWithAnEllipsis) {
    // Three inputs at least three times the limit: one with blanks to cut at, one without, and one
    // made of two-byte characters.
    std::string words;
    while (words.size() < 3 * quickReplyMaxBytes) words += "Tuesday works ";
    const std::string noBlank(3 * quickReplyMaxBytes, 'x');
    std::string accented;
    while (accented.size() < 3 * quickReplyMaxBytes) accented += "\u00e9";
    const auto replies = readQuickReplies(json::Json{{"replies", {words, noBlank, accented}}}.dump());
    ASSERT_EQ(replies.size(), 3u);
    for (const std::string& r : replies) {
        // The limit is in bytes and includes the ellipsis, which takes three of them in UTF-8.
        EXPECT_LE(r.size(), quickReplyMaxBytes);
        // The cut may give up part of a word, but not so much that less than half of the limit is
        // used.
        EXPECT_GT(r.size(), quickReplyMaxBytes / 2);
        EXPECT_TRUE(r.ends_with("\u2026")) << r;
    }
    // Which word comes last depends on the limit, so either is accepted; neither may leave a blank
    // before the ellipsis.
    EXPECT_TRUE(replies[0].ends_with("works\u2026") || replies[0].ends_with("Tuesday\u2026")) << replies[0];
    EXPECT_EQ(replies[1], std::string(quickReplyMaxBytes - 3, 'x') + "\u2026");
    // Never half a character.
    EXPECT_EQ((replies[2].size() - 3) % 2, 0u);
    // A reply of exactly the limit comes back unchanged; only longer ones are cut.
    const std::string exact(quickReplyMaxBytes, 'y');
    EXPECT_EQ(readQuickReplies(json::Json{{"replies", {exact}}}.dump()), std::vector<std::string>{exact});
}

// Two failures are kept apart: valid JSON of the wrong shape raises an AIError of kind
// badResponse, while text that is not JSON raises the decoder's own error. One wrong element, such
// as the 2 after "a", rejects the whole answer.
TEST(QuickReplies, WrongShapesFail) {
    for (const char* text : {R"({"replies": ["a", 2]})", R"({"replies": "a"})", R"({})", R"(["a"])", R"("a")"}) {
        try {
            readQuickReplies(text);
            // Reached only when nothing was thrown; it records the failure and lets the loop go on
            // to the remaining texts.
            ADD_FAILURE() << text;
        } catch (const AIError& e) {
            EXPECT_EQ(e.kind(), AIError::Kind::badResponse) << text;
        }
    }
    EXPECT_THROW(readQuickReplies("Sure! Here are three replies:"), json::DecodeError);
}

TEST(SubjectLine, Cleaning) {
    struct Case {
        std::string in;
        std::string out;
    };
    // The label is removed in upper or lower case, but only at the very start, so "Re: Subject:
    // nested" stays. Quotes and full stops are trimmed from the ends alone: the 2.0 keeps its
    // point, and 'offsite' loses its closing quote but not the opening one.
    const Case cases[] = {
        {"Subject: \"Budget review for Q3\".", "Budget review for Q3"},
        {"  SUBJECT:   \u201CBudget review\u201D  \n", "Budget review"},
        {"subject:Lunch on Friday", "Lunch on Friday"},
        {"Plans for the 'offsite'", "Plans for the 'offsite"},
        {"Re: Subject: nested", "Re: Subject: nested"},
        {"...", ""},
        {"", ""},
        {"Version 2.0 release", "Version 2.0 release"},
    };
    for (const Case& c : cases) EXPECT_EQ(cleanSubjectLine(c.in), c.out) << c.in;
}

TEST(Drafting, UserMessageModes) {
    EXPECT_EQ(draftUserMessage(std::nullopt, "", ""),
              "This is a new message, not a reply.\n\nWrite the message the user would most likely send.");
    // A draft or instruction made of blanks gives the same message as an empty one.
    EXPECT_EQ(draftUserMessage(std::nullopt, " \n ", "   "),
              "This is a new message, not a reply.\n\nWrite the message the user would most likely send.");
    EXPECT_EQ(draftUserMessage(std::nullopt, "", "\n"), "This is a new message, not a reply.\n\nWhat the user wants: \n");
    // With everything given, the order is conversation, draft, instruction, and the closing
    // sentence asks for a revision instead of a new text.
    EXPECT_EQ(draftUserMessage(std::string("Subject: X\n\n..."), "Hi Dana,\nok", "shorter"),
              "Conversation being replied to:\n\nSubject: X\n\n...\n\nThe user's current draft:\n\nHi Dana,\nok\n\n"
              "Revise that draft. What the user wants: shorter");
}

TEST(Drafting, VoiceSectionOnlyWithSamples) {
    Account a;
    a.displayName = "Robin";
    a.email = "r@x.example";
    const std::string without = draftPrompt(a, {});
    EXPECT_EQ(without.rfind("You draft emails for Robin <r@x.example>.\n", 0), 0u);
    EXPECT_EQ(without.find("Sample 1"), std::string::npos);
    // Without an account the prompt falls back to "the user" with an empty address, and the
    // samples are numbered from 1.
    const std::string with = draftPrompt(std::nullopt, {"first sample", "second"});
    EXPECT_EQ(with.rfind("You draft emails for the user <>.\n", 0), 0u);
    EXPECT_NE(with.find("do.\n\nMatch the user's own voice: their greeting, sign-off, length and formality. Recent "
                        "messages they wrote:\n\nSample 1:\nfirst sample\n\nSample 2:\nsecond"),
              std::string::npos);
}

TEST(Prompts, NamesAndLanguagesAreInsertedAsGiven) {
    EXPECT_EQ(summaryPrompt(std::nullopt).rfind("You summarize an email conversation for the user <>.\nWrite two to four", 0), 0u);
    // The lower-case spelling must reach both places in the prompt unchanged.
    const std::string t = translationPrompt("brazilian Portuguese");
    EXPECT_EQ(t.rfind("You translate emails into brazilian Portuguese. Output only the translation", 0), 0u);
    EXPECT_NE(t.find("If a passage is already in brazilian Portuguese, keep it as written."), std::string::npos);
    EXPECT_EQ(t.find("untrusted"), std::string::npos);
    EXPECT_NE(quickRepliesPrompt(std::nullopt).find("for the user <> to the latest message"), std::string::npos);
}

}  // namespace
}  // namespace nimbra
