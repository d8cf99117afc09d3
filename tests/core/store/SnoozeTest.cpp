/*
 * Exercises the state the store keeps for a thread beyond its mail: snooze times on message rows,
 * and a triage row that also holds the thread's event. Tests change it through Store methods, then
 * check it through Store queries or by reading the raw columns with the sqlite3 shell. Because the
 * event lives in the triage row, setTriage must come before setEvent and markEventDone. Times are
 * offsets from start, where the fake clock also begins.
 */
#include <gtest/gtest.h>

#include "StoreFixture.h"

namespace nimbra {
namespace {

using testing::PostCounter;
using testing::StoreTest;

class StoreSnooze : public StoreTest {
protected:
    // Gives the kind and done flag as text such as "bill 1". In SQL, joining with NULL gives NULL,
    // which the shell prints as nothing, so the " 0" expected for a cleared event also proves that
    // the kind is an empty string.
    std::string eventState() { return shell("SELECT event_kind || ' ' || event_done FROM triage WHERE thread_key = 't@x'"); }
};

TEST_F(StoreSnooze, SnoozeTouchesOnlyInboxCopies) {
    auto inboxCopy = insert(FolderRole::inbox, 1, {.messageID = "t@x"});
    auto archiveCopy = insert(FolderRole::archive, 1, {.messageID = "t@x"});
    // Created after the inserts, so their notifications are not counted. Each take() also resets
    // the count, so the later check sees only the second snooze call.
    PostCounter changed(nimbraStoreChanged);
    store->snooze("A", "t@x", Date{start + 3600});
    EXPECT_EQ(changed.take(), 1);
    // group_concat skips NULL, so ifnull keeps the archive copy visible as "none". The cast gives
    // 1700003600 without a decimal part, to match the expected text.
    EXPECT_EQ(shell("SELECT group_concat(ifnull(CAST(snoozed_until AS INTEGER), 'none')) FROM messages ORDER BY id"),
              std::to_string(static_cast<long>(start + 3600)) + ",none");
    EXPECT_EQ(store->nextSnoozeDate(), Date{start + 3600});
    // Moves the clock 7200 s on, past the snooze at 3600 s. The column keeps its value until the
    // next call clears it, and that clearing still posts a change.
    clock->advance(7200);
    EXPECT_EQ(store->nextSnoozeDate(), std::nullopt);  // passed snoozes are ignored
    store->snooze("A", "t@x", std::nullopt);
    EXPECT_EQ(changed.take(), 1);
    EXPECT_EQ(shell("SELECT COUNT(*) FROM messages WHERE snoozed_until IS NOT NULL"), "0");
    (void)inboxCopy;
    (void)archiveCopy;
}

TEST_F(StoreSnooze, TriageUpsertKeepsTheEvent) {
    insert(FolderRole::inbox, 1, {.messageID = "t@x"});
    store->setTriage("A", "t@x", Triage{Triage::Label::fyi, "first", 5, {"Finance", "Receipt"}}, Date{start});
    store->setEvent("A", "t@x", MailEvent{MailEvent::Kind::bill, Date{start + 86400}, true, "Pay", "$5"});
    // The second call replaces label, text, number and tags in the same row, but must leave the
    // event columns alone.
    store->setTriage("A", "t@x", Triage{Triage::Label::needsAction, "second", 50, {"Finance"}}, Date{start + 1});
    auto t = store->thread("A", "t@x");
    ASSERT_TRUE(t && t->triage);
    EXPECT_EQ(*t->triage, (Triage{Triage::Label::needsAction, "second", 50, {"Finance"}}));
    EXPECT_EQ(eventState(), "bill 0");
    EXPECT_EQ(shell("SELECT COUNT(*) FROM triage"), "1");
    // No triage row: no event, no error.
    store->setEvent("A", "none@x", MailEvent{MailEvent::Kind::bill, Date{start}, false, "x", ""});
    EXPECT_EQ(shell("SELECT COUNT(*) FROM triage"), "1");
}

TEST_F(StoreSnooze, DoneMarkSurvivesOnlyTheSameEvent) {
    insert(FolderRole::inbox, 1, {.messageID = "t@x"});
    store->setTriage("A", "t@x", Triage{}, Date{start});
    const double due = start + 86400;
    struct Case {
        const char* name;
        std::optional<MailEvent> again;
        const char* expected;
    };
    // The done mark stays when the kind is equal and the dates are nearly so: 0.5 s apart keeps
    // it, 2 s resets it. The title does not matter, as "Pay again" shows. Clearing the event also
    // clears the mark.
    const Case cases[] = {
        {"same kind, 0.5 s away", MailEvent{MailEvent::Kind::bill, Date{due + 0.5}, false, "Pay again", ""}, "bill 1"},
        {"same kind, 2 s away", MailEvent{MailEvent::Kind::bill, Date{due + 2}, false, "Pay", ""}, "bill 0"},
        {"other kind, same date", MailEvent{MailEvent::Kind::renewal, Date{due}, false, "Pay", ""}, "renewal 0"},
        {"cleared", std::nullopt, " 0"},
    };
    for (const Case& c : cases) {
        // All cases share one triage row, so each round first puts back the same bill and marks it
        // done, whatever the previous round left.
        store->setEvent("A", "t@x", MailEvent{MailEvent::Kind::bill, Date{due}, false, "Pay", ""});
        store->markEventDone("A", "t@x");
        EXPECT_EQ(eventState(), "bill 1") << c.name;
        store->setEvent("A", "t@x", c.again);
        EXPECT_EQ(eventState(), c.expected) << c.name;
    }
}

TEST_F(StoreSnooze, UpcomingListsOpenEventsOfVisibleThreads) {
    struct Thread {
        const char* key;
        // Empty stands for a kind the program does not know, written into the row by SQL below.
        std::optional<MailEvent::Kind> kind;
        double in;  // seconds from now
        bool done = false;
        bool hidden = false;
        const char* account = "A";
    };
    store->save(testing::account("B", "b@example.com"));
    store->syncFolders("B", {{"INBOX", "Inbox", FolderRole::inbox}});
    // By time the rows run past -60, strange 300, done 600, moving 900, other 1800, soon 3600,
    // later 7200. Past, done and moving are never listed, which leaves strange first in line for
    // the limit.
    const Thread threads[] = {
        {"soon@x", MailEvent::Kind::delivery, 3600},
        {"later@x", MailEvent::Kind::meeting, 7200},
        {"past@x", MailEvent::Kind::bill, -60},
        {"done@x", MailEvent::Kind::bill, 600, true},
        {"moving@x", MailEvent::Kind::travel, 900, false, true},
        {"strange@x", std::nullopt, 300},
        {"other@x", MailEvent::Kind::deadline, 1800, false, false, "B"},
    };
    std::uint32_t uid = 0;
    for (const Thread& t : threads) {
        auto m = insert(FolderRole::inbox, ++uid, {.messageID = t.key}, t.account);
        store->setTriage(t.account, t.key, Triage{}, Date{start});
        store->setEvent(t.account, t.key, MailEvent{t.kind.value_or(MailEvent::Kind::bill), Date{start + t.in}, false, "x", ""});
        // setEvent accepts only a MailEvent::Kind, so a bill is stored first and its kind then
        // overwritten.
        if (!t.kind) shell(std::string("UPDATE triage SET event_kind = 'party' WHERE thread_key = '") + t.key + "'");
        if (t.done) store->markEventDone(t.account, t.key);
        // Moving the thread's only message hides it from the inbox, and its event must go with it.
        if (t.hidden) store->move({m}, FolderRole::archive, 30);
    }
    auto keys = [](const std::vector<UpcomingItem>& items) {
        std::vector<std::string> out;
        for (const auto& i : items) out.push_back(i.threadKey);
        return out;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(keys(store->upcoming(Date{start}, std::nullopt, 10)), (V{"other@x", "soon@x", "later@x"}));
    EXPECT_EQ(keys(store->upcoming(Date{start}, std::string("A"), 10)), (V{"soon@x", "later@x"}));
    // The end of the range is exclusive: soon@x lies exactly at 3600 s and is left out, while
    // other@x at 1800 s stays.
    EXPECT_EQ(keys(store->upcoming(Date{start}, Date{start + 3600}, std::nullopt, 10)), (V{"other@x"}));
    // The unknown kind takes a place of the limit, then is dropped.
    EXPECT_EQ(keys(store->upcoming(Date{start}, std::nullopt, 1)), (V{}));
    // The two places go to strange@x and other@x, and only the second survives.
    EXPECT_EQ(keys(store->upcoming(Date{start}, std::nullopt, 2)), (V{"other@x"}));
}

TEST_F(StoreSnooze, ThreadsNeedingTriage) {
    for (std::uint32_t i = 1; i <= 30; ++i)
        insert(FolderRole::inbox, i, {.messageID = "n" + std::to_string(i) + "@x", .date = start + i});
    auto all = store->threadsNeedingTriage(20);
    // Thirty threads wait, so the limit of 20 cuts the list, and the newest must be at its head.
    ASSERT_EQ(all.size(), 20u);
    EXPECT_EQ(all.front().threadKey, "n30@x");
    auto newest = store->thread("A", "n30@x");
    // Triage dated at the thread's own latest time counts as current, so n30@x leaves the queue.
    store->setTriage("A", "n30@x", Triage{}, newest->date);  // triaged as it is now
    auto second = store->thread("A", "n29@x");
    // Triage dated 2 s before the thread's latest time is out of date, so n29@x stays queued,
    // ahead of the never triaged n28@x.
    store->setTriage("A", "n29@x", Triage{}, Date{second->date.secondsSince1970 - 2});  // a message came since
    auto next = store->threadsNeedingTriage(2);
    ASSERT_EQ(next.size(), 2u);
    EXPECT_EQ(next[0].threadKey, "n29@x");
    EXPECT_EQ(next[1].threadKey, "n28@x");
}

}  // namespace
}  // namespace nimbra
