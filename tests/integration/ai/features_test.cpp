// The assistant's features over the fixture mail, against the fake Messages API.
#include <gtest/gtest.h>

#include "FakeMessagesAPI.h"
#include "ai/Assistant.h"
#include "ai/DailyBrief.h"
#include "support/FixtureMail.h"

namespace nimbra::testing {
namespace {

using Json = json::Json;

// GoogleTest builds a new fixture for each test, so changes to the mail don't leak into the next
// one, while the API object and its server are shared by the whole program. The members depend on
// their order: client is built from api, and assistant from mail and client.
class Features : public ::testing::Test {
protected:
    FakeMessagesAPI& api = FakeMessagesAPI::shared();
    std::shared_ptr<FixtureMail> mail = std::make_shared<FixtureMail>();
    ClaudeClient client = [this] {
        ClaudeClient c = api.relayClient("claude-sonnet-5-5", "inst-1");
        // Two distinct model names let a test tell from the request body which of the two a
        // feature chose.
        c.quickModel = "claude-haiku-5-5";
        return c;
    }();
    // The mail is shared by pointer, so a test can change it after this point and the assistant
    // sees the change. The fixed clock and UTC make the dates in prompts predictable.
    Assistant assistant{mail, client, std::make_shared<FixedClock>(), "UTC"};

    // Dereferences the lookup directly, so the key must exist in the fixture mail.
    ThreadSummary thread(const std::string& account, const std::string& key) { return *mail->threadOf(account, key); }

    std::string collect(const std::function<void(const TextSink&)>& run) {
        std::string out;
        // Returning true asks the stream to go on; the pieces are joined in the order they arrive.
        run([&](const std::string& piece) {
            out += piece;
            return true;
        });
        return out;
    }

    // Counting a single request relies on script() starting a fresh log, as the server outlives
    // the test. EXPECT does not stop the function, hence the empty object in place of an index
    // into an empty log.
    Json onlyRequest() {
        const Json log = api.requests();
        EXPECT_EQ(log.size(), 1u);
        return log.empty() ? Json::object() : log[0]["body"];
    }
};

TEST_F(Features, SummaryStreamsFromTheQuickModel) {
    api.script(Json::array({exchangeStream({"Dana needs ", "**the Q3 deck**", " by Friday."})}));
    const ThreadSummary deck = thread("acc-work", "t-deck");
    EXPECT_EQ(collect([&](const TextSink& s) { assistant.summarize(deck, s); }), "Dana needs **the Q3 deck** by Friday.");

    const Json body = onlyRequest();
    EXPECT_EQ(body["model"], "claude-haiku-5-5");
    EXPECT_FALSE(body.contains("fallbacks"));
    EXPECT_EQ(body["max_tokens"], 64000);
    EXPECT_EQ(body["output_config"], (Json{{"effort", "low"}}));
    EXPECT_EQ(body["stream"], true);
    // rfind with position 0 can match only at the very start, so a result of 0 means "begins
    // with". The same idiom is used for the other prompts below.
    EXPECT_EQ(body["system"].get<std::string>().rfind("You summarize an email conversation for Robin Vale <robin@work.example>.\n", 0), 0u);
    EXPECT_EQ(body["messages"][0]["content"], assistant.transcript(deck, 6000));
}

TEST_F(Features, SummaryOfARemovedAccountAndAStreamError) {
    // Removes the account but not its messages: the thread is still found, while the user's name
    // and address come out empty, which gives "the user <>" in the prompt.
    mail->accountList.clear();
    Json events = streamEvents({"Part"});
    // One piece makes seven events. Dropping the last three leaves the start events, the ping and
    // the delta "Part", so the error arrives in mid-answer.
    events.erase(events.end() - 3, events.end());
    // This entry has data but no event name, so the client has to recognise the error by the type
    // inside the data.
    events.push_back({{"data", {{"type", "error"}, {"error", {{"message", "Overloaded"}}}}}});
    api.script(Json::array({{{"reply", {{"status", 200}, {"sse", events}}}}}));
    std::string got;
    try {
        assistant.summarize(thread("acc-work", "t-deck"), [&](const std::string& p) {
            got += p;
            return true;
        });
        FAIL() << "no error";
    } catch (const AIError& e) {
        EXPECT_STREQ(e.what(), "Overloaded");
    }
    // Text streamed before the error has already reached the caller and is not taken back.
    EXPECT_EQ(got, "Part");
    EXPECT_EQ(onlyRequest()["system"].get<std::string>().rfind("You summarize an email conversation for the user <>.\n", 0), 0u);
}

TEST_F(Features, TranslationIsCutAt24000Characters) {
    api.script(Json::array({exchangeStream({"Bonjour", " le monde"})}));
    // 30,000 characters against a limit of 24,000 leave 6,000, the number that the notice in the
    // request must give.
    const std::string text(30000, 'a');
    EXPECT_EQ(collect([&](const TextSink& s) { assistant.translate(text, "French", s); }), "Bonjour le monde");
    const Json body = onlyRequest();
    EXPECT_EQ(body["messages"][0]["content"],
              std::string(24000, 'a') + "\n[message cut here: 6000 more characters not shown]");
    EXPECT_EQ(body["max_tokens"], 32000);
    EXPECT_EQ(body["model"], "claude-haiku-5-5");
}

TEST_F(Features, DraftStreamsInTheUsersVoice) {
    api.script(Json::array({exchangeStream({"Hi Dana,\n\n", "Friday works.\n\nRobin"})}));
    const ThreadSummary deck = thread("acc-work", "t-deck");
    EXPECT_EQ(collect([&](const TextSink& s) { assistant.draft("acc-work", deck, "say friday is fine", "", s); }),
              "Hi Dana,\n\nFriday works.\n\nRobin");
    const Json body = onlyRequest();
    EXPECT_EQ(body["model"], "claude-sonnet-5-5") << "drafting uses the main model";
    EXPECT_EQ(body["output_config"], (Json{{"effort", "medium"}}));
    const std::string system = body["system"];
    // Newest sent first; the 39-character reply and the short one are too short.
    EXPECT_NE(system.find("\n\nSample 1:\nHello Dana,\n\nAttached is the proposal"), std::string::npos) << system;
    EXPECT_NE(system.find("\n\nSample 2:\nHi both,"), std::string::npos);
    EXPECT_EQ(system.find("Sample 3:"), std::string::npos);
    // The empty fourth argument adds nothing to the request: the content is just the transcript
    // followed by the user's instruction.
    EXPECT_EQ(body["messages"][0]["content"], "Conversation being replied to:\n\n" + assistant.transcript(deck, 6000) +
                                                  "\n\nWhat the user wants: say friday is fine");
}

TEST_F(Features, QuickRepliesAndSubjectsComeBackCleaned) {
    api.script(Json::array({
        exchangeJSON(textReply(R"({"replies": ["  Friday noon works.  ", "\n", "Can we do Monday?", "No.", "Extra"]})")),
        exchangeJSON(textReply("Subject: \u201CQ3 deck for Friday\u201D.")),
    }));
    // Replies are trimmed and blank ones dropped before the list is cut to three. Of the five, the
    // "\n" goes first and then "Extra" as the fourth; cutting first would have left only two.
    EXPECT_EQ(assistant.quickReplies(thread("acc-work", "t-deck")),
              (std::vector<std::string>{"Friday noon works.", "Can we do Monday?", "No."}));
    // The "Subject: " prefix, the curly quotes and the final full stop are all stripped. The input
    // of 7,000 characters is cut at 6,000, which gives the 1000 in the notice checked below.
    EXPECT_EQ(assistant.suggestSubject(std::string(7000, 'b')), "Q3 deck for Friday");

    const Json log = api.requests();
    // Must hold before log[1] is read, so it is an ASSERT.
    ASSERT_EQ(log.size(), 2u);
    const Json& replies = log[0]["body"];
    EXPECT_EQ(replies["model"], "claude-haiku-5-5");
    EXPECT_EQ(replies["max_tokens"], 4000);
    EXPECT_EQ(replies["output_config"]["format"]["type"], "json_schema");
    EXPECT_EQ(replies["output_config"]["format"]["schema"]["required"], Json::array({"replies"}));
    const std::string subjectInput = log[1]["body"]["messages"][0]["content"];
    EXPECT_TRUE(subjectInput.ends_with("\n[message cut here: 1000 more characters not shown]"));
}

TEST_F(Features, TriageStoresRepairedVerdictsForPresentedThreadsOnly) {
    // A copy of a real summary, so that everything but the key looks normal and the empty
    // conversation alone keeps it out.
    ThreadSummary ghost = thread("acc-work", "t-lunch");
    ghost.threadKey = "t-gone";  // its conversation is empty: never presented
    // The ids in request and reply are positions in this batch: 0 deck, 1 the ghost, 2 invoice, 3
    // dinner, 4 newsletter.
    const std::vector<ThreadSummary> batch = {thread("acc-work", "t-deck"), ghost, thread("acc-work", "t-invoice"),
                                              thread("acc-home", "t-dinner"), thread("acc-work", "t-news-3")};
    // An event left from an earlier run, there to show that a new verdict of "none" removes it.
    mail->events["acc-work|t-news-3"] = MailEvent{MailEvent::Kind::bill, Date{fixtureNow + 86400}, false, "old", ""};

    // Each entry tests one repair or rejection. Id 0 has a priority above 100 and a third tag, 1
    // was not presented, 2 has a word for a priority and the same tag in two spellings, 3 has an
    // unknown label, 4 a negative priority, and 5 lies outside the batch.
    const Json results = Json::array({
        {{"id", 0}, {"label", "needs_reply"}, {"reason", "Dana needs the Q3 deck by Friday"}, {"priority", 250},
         {"tags", Json::array({"Work", "Important", "Finance"})}, {"event_kind", "deadline"},
         {"event_date", "2026-03-06T12:00"}, {"event_title", "Q3 deck"}, {"event_amount", ""}},
        {{"id", 1}, {"label", "fyi"}, {"reason", "ghost"}, {"priority", 1}, {"tags", Json::array()},
         {"event_kind", "none"}, {"event_date", ""}, {"event_title", ""}, {"event_amount", ""}},
        {{"id", 2}, {"label", "needs_action"}, {"reason", "Pay invoice 2291"}, {"priority", "high"},
         {"tags", Json::array({"finance", "Finance"})}, {"event_kind", "bill"}, {"event_date", "2026-03-12"},
         {"event_title", "Invoice 2291"}, {"event_amount", "120.00 EUR"}},
        {{"id", 3}, {"label", "urgent"}, {"reason", "x"}, {"priority", 5}, {"tags", Json::array()},
         {"event_kind", "none"}, {"event_date", ""}, {"event_title", ""}, {"event_amount", ""}},
        {{"id", 4}, {"label", "noise"}, {"reason", "Newsletter"}, {"priority", -3}, {"tags", Json::array({"Newsletter"})},
         {"event_kind", "none"}, {"event_date", "2026-03-12"}, {"event_title", ""}, {"event_amount", ""}},
        {{"id", 5}, {"label", "fyi"}, {"reason", "beyond"}, {"priority", 1}, {"tags", Json::array()},
         {"event_kind", "none"}, {"event_date", ""}, {"event_title", ""}, {"event_amount", ""}},
    });
    api.script(Json::array({exchangeJSON(textReply(Json{{"results", results}}.dump()))}));
    // Ids 0, 2 and 4 are stored, so the result counts verdicts kept and not entries received.
    EXPECT_EQ(assistant.triage(batch), 3);

    // Priority 250 is brought down to 100, and the list of three tags is cut to the first two.
    EXPECT_EQ(mail->triage.at("acc-work|t-deck"),
              (Triage{Triage::Label::needsReply, "Dana needs the Q3 deck by Friday", 100, {"Work", "Important"}}));
    // A priority that is not a number becomes 0, and "finance" and "Finance" merge into the one
    // tag "Finance".
    EXPECT_EQ(mail->triage.at("acc-work|t-invoice"),
              (Triage{Triage::Label::needsAction, "Pay invoice 2291", 0, {"Finance"}}));
    EXPECT_EQ(mail->triage.at("acc-work|t-news-3").priority, 0);
    EXPECT_FALSE(mail->triage.contains("acc-home|t-dinner")) << "unknown label skipped";
    EXPECT_FALSE(mail->triage.contains("acc-work|t-gone")) << "a thread never shown gets no verdict";
    // The stored date is that of the summary passed in, which ties the verdict to the state of the
    // thread that was judged.
    EXPECT_EQ(mail->triageLatest.at("acc-work|t-deck"), batch[0].date);
    // The clock stands at 2026-03-05 14:00 UTC, so 22 hours later is 2026-03-06 12:00, the
    // event_date in the reply.
    EXPECT_EQ(mail->events.at("acc-work|t-deck"),
              (MailEvent{MailEvent::Kind::deadline, Date{fixtureNow + 22 * 3600}, true, "Q3 deck", ""}));
    EXPECT_EQ(mail->events.at("acc-work|t-invoice").amount, "120.00 EUR");
    EXPECT_FALSE(mail->events.contains("acc-work|t-news-3")) << "a verdict without an event clears the old one";

    const Json body = onlyRequest();
    EXPECT_EQ(body["model"], "claude-haiku-5-5");
    EXPECT_EQ(body["max_tokens"], 16000);
    EXPECT_EQ(body["system"].get<std::string>().rfind(
                  "You triage a busy person's inbox. The user owns these addresses: robin@work.example, "
                  "Robin.Vale@home.example.\nToday is 2026-03-05T14:00:00Z.\nFor every thread choose one label:\n",
                  0),
              0u);
    const Json candidates = Json::parse(body["messages"][0]["content"].get<std::string>());
    // Guards the indexing below. The count is four because the ghost was left out.
    ASSERT_EQ(candidates.size(), 4u);
    std::vector<int> ids;
    for (const Json& c : candidates) ids.push_back(c["id"]);
    // Leaving out the ghost does not renumber the rest. If it did, the verdict for the invoice
    // would land on another thread.
    EXPECT_EQ(ids, (std::vector<int>{0, 2, 3, 4}));
    EXPECT_EQ(candidates[0]["from"], "Dana Kim <dana@work.example>");
    EXPECT_EQ(candidates[0]["to"], "robin@work.example");
    EXPECT_EQ(candidates[0]["messages_in_thread"], 3);
    EXPECT_EQ(candidates[0]["last_message_is_from_user"], false);
    EXPECT_EQ(candidates[0]["latest_message"], "Thanks! Please send the Q3 deck by Friday noon.");
    EXPECT_EQ(candidates[0]["date"], "2026-03-05T11:00:00Z");
    // Index 1 here is the second candidate, the invoice, whose id is 2.
    EXPECT_EQ(candidates[1]["latest_message"].get<std::string>().rfind("Your invoice 2291 for 120.00 EUR", 0), 0u);
}

TEST_F(Features, TriageOfNewMailAndItsFailures) {
    // Nothing to do: no request at all.
    api.script(Json::array());
    EXPECT_EQ(assistant.triage({}), 0);
    // A limit of zero has to end before the request, just as the empty batch does.
    EXPECT_EQ(assistant.triageNewMail(0), 0);
    EXPECT_TRUE(api.requests().empty());

    // The user's own latest message, and a store that fails on the third write.
    Json results = Json::array();
    // Four valid verdicts with ids 0 to 3 match the limit of four passed below, so nothing but the
    // store can fail.
    for (int i = 0; i < 4; ++i)
        results.push_back({{"id", i}, {"label", "fyi"}, {"reason", "r"}, {"priority", 1}, {"tags", Json::array()},
                           {"event_kind", "none"}, {"event_date", ""}, {"event_title", ""}, {"event_amount", ""}});
    api.script(Json::array({exchangeJSON(textReply(Json{{"results", results}}.dump()))}));
    mail->setTriageFailsAt = 3;
    EXPECT_THROW(assistant.triageNewMail(4), std::runtime_error);
    // The two verdicts written before the failure stay: there is no rollback, and the store's
    // exception reaches the caller.
    EXPECT_EQ(mail->triage.size(), 2u);
    const Json candidates = Json::parse(onlyRequest()["messages"][0]["content"].get<std::string>());
    EXPECT_EQ(candidates.size(), 4u) << "the limit keeps the first four threads needing triage";

    // A refusal stores nothing.
    mail->triage.clear();
    api.script(Json::array({exchangeJSON(textReply("no", "refusal"))}));
    // The map was cleared first because two verdicts were left from the step above; without that,
    // the check for an empty map would fail whatever happened here.
    EXPECT_THROW(assistant.triageNewMail(20), AIError);
    EXPECT_TRUE(mail->triage.empty());
}

TEST_F(Features, TriageFlagsTheUsersOwnLatestMessage) {
    mail->add("acc-home", FolderRole::sent, "t-dinner", "Re: Dinner Saturday", Address{"Robin", "robin.vale@HOME.example"},
              {Address{"Mum", "mum@family.example"}}, 0.5, "Of course!");
    // An empty result list is a valid reply that stores nothing. This test is about what the
    // request says.
    api.script(Json::array({exchangeJSON(textReply(R"({"results": []})"))}));
    EXPECT_EQ(assistant.triage({thread("acc-home", "t-dinner")}), 0);
    const Json candidates = Json::parse(onlyRequest()["messages"][0]["content"].get<std::string>());
    EXPECT_EQ(candidates[0]["last_message_is_from_user"], true);
}

TEST_F(Features, BriefCitesItsSources) {
    // Two threads wait on the user, with priorities 90 and 70, and become #1 and #2. Of the two
    // events, the flight falls within the three-day window and the bill, ten days ahead, does not.
    mail->triage["acc-work|t-deck"] = Triage{Triage::Label::needsReply, "Dana needs the deck", 90, {"Work", "Important"}};
    mail->triage["acc-work|t-contract"] = Triage{Triage::Label::needsAction, "Sign by March 10", 70, {"Legal"}};
    mail->events["acc-home|t-flight"] = MailEvent{MailEvent::Kind::travel, Date{fixtureNow + 70200}, true, "Flight to Lisbon", ""};
    mail->events["acc-work|t-old"] = MailEvent{MailEvent::Kind::bill, Date{fixtureNow + 10 * 86400}, false, "Later", "5 EUR"};

    // The blanks around the reply are there to be trimmed, and the three handles in it decide
    // which threads become sources.
    api.script(Json::array({exchangeJSON(textReply("  **Needs you**\n- Dana wants the deck [#1]\n- Sign contract [#2]\n"
                                                   "**Today**\n- Flight tomorrow [#7]  \n"))}));
    const AskResult brief = assistant.dailyBrief(std::nullopt);
    EXPECT_TRUE(brief.answer.starts_with("**Needs you**"));
    EXPECT_TRUE(brief.answer.ends_with("[#7]"));
    // Three cited handles give three sources, in the order cited; threads listed in the notes but
    // not cited are left out.
    ASSERT_EQ(brief.sources.size(), 3u);
    EXPECT_EQ(brief.sources[0].thread.threadKey, "t-deck");
    EXPECT_EQ(brief.sources[1].thread.threadKey, "t-contract");
    EXPECT_TRUE(brief.readMail) << "the brief retells mail";

    const Json body = onlyRequest();
    EXPECT_EQ(body["model"], "claude-haiku-5-5");
    EXPECT_EQ(body["max_tokens"], 6000);
    EXPECT_EQ(body["system"].get<std::string>().rfind(
                  "You write the morning brief for Robin Vale, from notes about their email. It is 2026-03-05T14:00:00Z.", 0),
              0u);
    const std::string notes = body["messages"][0]["content"];
    // Pins the layout of a waiting entry: handle, date, sender, subject, unread mark, label with
    // reason, and tags, with the text on an indented line below.
    EXPECT_EQ(notes.rfind("WAITING ON THE USER:\n[#1] 2026-03-05T11:00:00Z | Dana Kim <dana@work.example> | Re: Q3 deck | "
                          "unread | needs_reply: Dana needs the deck | tags: Work,Important\n    Thanks! Please send",
                          0),
              0u)
        << notes;
    // Recent threads: the waiting ones keep their handles; 36 hours back at most.
    const auto arrived = notes.find("\n\nARRIVED IN THE LAST DAY:\n[#3] 2026-03-05T13:00:00Z | orders@shop.example | "
                                    "Password reset | unread\n    Use code 1234");
    // An ASSERT because the position found is where the next search starts.
    ASSERT_NE(arrived, std::string::npos) << notes;
    // The same line already stands in the first section, so the search has to begin at the second
    // one to prove that the thread is listed again under its old handle.
    EXPECT_NE(notes.find("\n[#1] 2026-03-05T11:00:00Z", arrived), std::string::npos) << "waiting and recent: one handle";
    EXPECT_NE(notes.find("Re: Dinner Saturday"), std::string::npos);
    EXPECT_EQ(notes.find("Book club"), std::string::npos) << "older than 36 hours";
    // 70,200 seconds are 19.5 hours, which takes 14:00 to 09:30 the next day. The amount is empty,
    // hence the space at the end of the line, and the blank line straight after it shows that the
    // later bill was not listed.
    EXPECT_NE(notes.find("\n\nDATED THINGS IN THE NEXT THREE DAYS:\n2026-03-06T09:30:00Z | travel | Flight to Lisbon \n\n"),
              std::string::npos)
        << notes;
    EXPECT_TRUE(notes.ends_with("SENT MAIL STILL WITHOUT A REPLY:\nto Dana Kim <dana@work.example> | Proposal for Kim | "
                                "sent 2026-03-02T16:00:00Z"))
        << notes;
}

TEST_F(Features, EmptyDayAnswersWithoutARequest) {
    api.script(Json::array());
    auto empty = std::make_shared<FixtureMail>(false);
    const Assistant quiet{empty, client, std::make_shared<FixedClock>(), "UTC"};
    // With nothing to report, the answer is a fixed sentence. It has no sources, and readMail is
    // false because no mail went into it.
    const AskResult brief = quiet.dailyBrief(std::nullopt);
    EXPECT_EQ(brief.answer, "Nothing new since yesterday, and nothing is waiting on you.");
    EXPECT_TRUE(brief.sources.empty());
    EXPECT_FALSE(brief.readMail);

    // An account that does not exist filters everything away.
    EXPECT_EQ(assistant.dailyBrief(std::string("acc-nobody")).answer, emptyBriefAnswer);
    EXPECT_TRUE(api.requests().empty());
}

TEST_F(Features, BriefWithOnlyAReminder) {
    // The reminder about unanswered sent mail does not depend on this list, so it survives the
    // clearing and by itself is enough for a request to be made.
    mail->messages.clear();
    api.script(Json::array({exchangeJSON(textReply("Dana has not answered about the proposal."))}));
    const AskResult brief = assistant.dailyBrief(std::string("acc-work"));
    // The reply cites no handle, so there are no sources even though the model was asked.
    EXPECT_TRUE(brief.sources.empty());
    // Sections without entries are not left out but say "none", so the model gets the same four
    // headings in the same order.
    EXPECT_EQ(onlyRequest()["messages"][0]["content"],
              "WAITING ON THE USER:\nnone\n\nARRIVED IN THE LAST DAY:\nnone\n\nDATED THINGS IN THE NEXT THREE DAYS:\nnone"
              "\n\nSENT MAIL STILL WITHOUT A REPLY:\nto Dana Kim <dana@work.example> | Proposal for Kim | sent "
              "2026-03-02T16:00:00Z");
}

}  // namespace
}  // namespace nimbra::testing
