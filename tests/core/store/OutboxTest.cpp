/*
 * Checks how the store keeps scheduled messages, follow-up reminders, settings, answered invites
 * and notes, mostly by comparing its answers with the raw rows and files behind them. A scheduled
 * message lives as a JSON file plus a row in the scheduled table. beginSending claims the row, and
 * endSending, releaseSending or, after a restart, holdInterruptedSends gives the claim back with a
 * different outcome. An entry is offered by dueScheduled only while it is unclaimed, has no error
 * and has reached its time, which is what prevents a second send. Change notifications are counted
 * too, since a call that changes nothing visible must post none.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <thread>

#include "StoreFixture.h"
#include "mime/OutgoingMessage.h"

namespace nimbra {
namespace {

using testing::PostCounter;
using testing::StoreTest;

// Must equal, character for character, the error that holdInterruptedSends stores, because the
// crash test compares it both in the row and in the loaded entry.
const char* const quitText = "Tandor quit while sending this. Check your Sent folder before sending it again.";

class StoreOutbox : public StoreTest {
protected:
    // Two To, one Cc and one Bcc make four recipients, so in the entry's flattened list the Bcc
    // address has index 3. The attachment starts with a zero byte and is built with an explicit
    // length of 6; without the length the string would end up empty and the round trip would prove
    // nothing about binary data.
    OutgoingMessage message(const std::string& subject = "Later") {
        OutgoingMessage m(Address{"Me", "me@example.com"});
        m.subject = subject;
        m.to = {{"Ann", "ann@example.com"}, {"", "bob@example.com"}};
        m.cc = {{"Carol", "carol@example.com"}};
        m.bcc = {{"", "dave@example.com"}};
        m.text = "See you";
        m.attachments.push_back(OutgoingAttachment("a.txt", "text/plain", std::string("\0bytes", 6)));
        return m;
    }
    // Gives the claim flag and the error in one string: "1 -" is claimed, "0 -" is waiting without
    // an error. The ifnull is needed because joining with NULL in SQL makes the whole result NULL.
    std::string row(const std::string& id) {
        return shell("SELECT sending || ' ' || ifnull(error, '-') FROM scheduled WHERE id = '" + id + "'");
    }
};

TEST_F(StoreOutbox, ScheduleWritesAPrivateFileAndARow) {
    PostCounter outbox(nimbraOutboxChanged);
    auto m = message();
    auto entry = store->schedule(m, "A", Date{start + 600}, 3);
    EXPECT_EQ(outbox.count(), 1);
    EXPECT_EQ(entry.to.size(), 4u);
    EXPECT_EQ(entry.to[3].email, "dave@example.com");
    auto file = dir.path() / "messages" / "scheduled" / (entry.id + ".json");
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also carries, leaving the permissions: read
    // and write for the owner, nothing for others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(store->scheduledContent(entry.id), m);
    EXPECT_EQ(store->scheduledMessages(), std::vector<ScheduledMessage>{entry});
    // The send time is inclusive: 600 seconds early nothing is due, and at exactly start + 600 the
    // entry is.
    EXPECT_TRUE(store->dueScheduled(Date{start}).empty());
    EXPECT_EQ(store->dueScheduled(Date{start + 600}).size(), 1u);
    EXPECT_EQ(store->nextScheduledDate(), Date{start + 600});
}

TEST_F(StoreOutbox, TheSendingClaim) {
    // The send time is an hour past, so whenever dueScheduled leaves the entry out below, the
    // claim or an error is the cause and not the clock.
    auto entry = store->schedule(message(), "A", Date{start - 3600}, 0);
    EXPECT_TRUE(store->beginSending(entry.id));
    EXPECT_FALSE(store->beginSending(entry.id));  // a second scheduler pass finds it taken
    EXPECT_TRUE(store->dueScheduled(Date{start}).empty());
    // A claimed entry gives no next date either, so its past time cannot call for another
    // scheduler pass while the send runs.
    EXPECT_EQ(store->nextScheduledDate(), std::nullopt);

    // Rescheduling while it is being sent leaves the claim alone and says so.
    PostCounter outbox(nimbraOutboxChanged);
    // The new date is already past on purpose: if this call released the claim, the entry would be
    // due at once and the check of dueScheduled below would catch it.
    EXPECT_EQ(store->reschedule(entry.id, Date{start - 10}), Store::RescheduleOutcome::beingSent);
    EXPECT_EQ(outbox.take(), 0);
    EXPECT_EQ(row(entry.id), "1 -");
    EXPECT_TRUE(store->dueScheduled(Date{start}).empty());  // never offered for a second send
    EXPECT_EQ(store->reschedule("no-such-id", Date{start}), Store::RescheduleOutcome::missing);

    // Ending with an error gives back the claim but keeps the entry out of dueScheduled; ending
    // with nullopt, as further down, gives it back with the old send time still in force.
    store->endSending(entry.id, std::string("The mail server refused the request: no"));
    EXPECT_EQ(outbox.take(), 1);
    EXPECT_TRUE(store->dueScheduled(Date{start}).empty());  // failed entries wait for the user
    EXPECT_TRUE(store->beginSending(entry.id));            // a retry claims it and clears the error
    EXPECT_EQ(row(entry.id), "1 -");
    store->endSending(entry.id, std::nullopt);
    EXPECT_EQ(store->dueScheduled(Date{start}).size(), 1u);  // overdue: due again at once

    store->endSending(entry.id, std::string("failed"));
    // A new time leaves the row unclaimed and without an error, so the entry counts for
    // nextScheduledDate again.
    EXPECT_EQ(store->reschedule(entry.id, Date{start + 60}), Store::RescheduleOutcome::rescheduled);
    EXPECT_EQ(row(entry.id), "0 -");
    EXPECT_EQ(store->nextScheduledDate(), Date{start + 60});
}

// releaseSending is for attempts that may be repeated: its reason goes to the retrying field, not
// to the error column, so the entry stays due. An endSending error would hold it until the user
// acts.
TEST_F(StoreOutbox, AnAttemptThatDidNotGoOutSaysWhyUntilTheEntryIsMoved) {
    auto entry = store->schedule(message(), "A", Date{start - 60}, 0);
    auto retrying = [&] { return store->scheduledMessages().at(0).retrying; };
    const std::string refused = "The mail server \u201Csmtp.example.com\u201D refused the connection on port 587.";
    EXPECT_EQ(retrying(), std::nullopt);

    PostCounter outbox(nimbraOutboxChanged);
    ASSERT_TRUE(store->beginSending(entry.id));
    store->releaseSending(entry.id, refused);
    EXPECT_EQ(outbox.take(), 1);
    EXPECT_EQ(retrying(), refused);
    EXPECT_EQ(row(entry.id), "0 -");  // waiting, not failed
    EXPECT_EQ(store->dueScheduled(Date{start}).size(), 1u);

    // The next attempt keeps saying it; the same reason again posts nothing, and an
    // attempt put off without a reason leaves the last one.
    ASSERT_TRUE(store->beginSending(entry.id));
    EXPECT_EQ(retrying(), refused);
    store->releaseSending(entry.id, refused);
    EXPECT_EQ(outbox.take(), 0);
    ASSERT_TRUE(store->beginSending(entry.id));
    store->releaseSending(entry.id, std::nullopt);
    EXPECT_EQ(outbox.take(), 0);
    EXPECT_EQ(retrying(), refused);
    ASSERT_TRUE(store->beginSending(entry.id));
    // A reason that differs from the stored one is a visible change, so this release posts again.
    store->releaseSending(entry.id, std::string("The mail server closed the connection."));
    EXPECT_EQ(outbox.take(), 1);

    // A new time starts over.
    EXPECT_EQ(store->reschedule(entry.id, Date{start + 600}), Store::RescheduleOutcome::rescheduled);
    EXPECT_EQ(retrying(), std::nullopt);
}

// Claiming must test and set the flag as one step. If beginSending read the flag first and wrote
// it later, two of the eight threads could both see it clear and the message would go out twice.
TEST_F(StoreOutbox, ConcurrentClaimsHaveOneWinner) {
    auto entry = store->schedule(message(), "A", Date{start}, 0);
    std::atomic<int> winners{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            if (store->beginSending(entry.id)) ++winners;
        });
    // The threads use locals of this test by reference, so they must end before the count is read
    // and before those locals go away.
    for (auto& t : threads) t.join();
    EXPECT_EQ(winners.load(), 1);
}

// Closing the store without endSending leaves the claim in the database, as a crash would. Nobody
// can know whether that message went out, so holdInterruptedSends turns the claim into an error
// instead of making the entry due again.
TEST_F(StoreOutbox, InterruptedSendsAreHeldAfterACrash) {
    auto sending = store->schedule(message("in flight"), "A", Date{start}, 0);
    auto waiting = store->schedule(message("waiting"), "A", Date{start + 60}, 0);
    ASSERT_TRUE(store->beginSending(sending.id));
    store.reset();  // the process ends in the middle of the send

    open();
    PostCounter outbox(nimbraOutboxChanged);
    store->holdInterruptedSends();
    EXPECT_EQ(outbox.take(), 1);
    EXPECT_EQ(row(sending.id), std::string("0 ") + quitText);
    EXPECT_EQ(row(waiting.id), "0 -");
    // An hour later is past both send times, so the interrupted entry is missing because of its
    // error and not its date.
    EXPECT_TRUE(store->dueScheduled(Date{start + 3600}).size() == 1u);  // only the waiting one
    // The file and the row still agree: the content is there for the user to look at.
    EXPECT_EQ(store->scheduledContent(sending.id)->subject, "in flight");
    EXPECT_EQ(store->scheduledMessages().at(0).error, std::string(quitText));
    // The first call left no claims behind, so a repeat finds nothing to hold and posts nothing.
    store->holdInterruptedSends();
    EXPECT_EQ(outbox.take(), 0);
}

// A message scheduled from a kept draft takes the draft's place in one step: whenever the
// process ends, the store holds the one or the other, never both to be sent twice.
TEST_F(StoreOutbox, SchedulingFromADraftTakesItsPlaceInOneStep) {
    // Both drafts carry an attachment, so leftover rows in draft_files would show. The second one
    // is the control: scheduling from D1 must not touch it.
    const SavedDraft mine{"D1", "A", "mine", {OutgoingAttachment("a.txt", "text/plain", "a")}};
    const SavedDraft other{"D2", "A", "other", {OutgoingAttachment("b.txt", "text/plain", "b")}};
    store->saveDraft(mine, true);
    store->saveDraft(other, true);
    const auto entry = store->schedule(message(), "A", Date{start + 600}, 0, std::string("D1"));
    EXPECT_EQ(store->scheduledMessages(), std::vector<ScheduledMessage>{entry});
    EXPECT_EQ(store->savedDrafts(), std::vector<SavedDraft>{other});
    EXPECT_EQ(shell("SELECT count(*) FROM draft_files WHERE draft_id = 'D1'"), "0");

    // A draft that cannot leave keeps its message out of the outbox, files and all.
    shell("CREATE TRIGGER keep_drafts BEFORE DELETE ON drafts BEGIN SELECT RAISE(ABORT, 'kept'); END");
    // The trigger makes deleting D2 fail inside schedule, and the new outbox row has to be undone
    // with it. Otherwise the message would exist both as a draft and as a scheduled entry.
    EXPECT_ANY_THROW(store->schedule(message("Twice?"), "A", Date{start + 600}, 0, std::string("D2")));
    EXPECT_EQ(store->scheduledMessages(), std::vector<ScheduledMessage>{entry});
    EXPECT_EQ(store->savedDrafts(), std::vector<SavedDraft>{other});
    // The database cannot roll back a file, so the directory is counted as well: one file belongs
    // to the first entry, and one left by the failed call would make two.
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& file : std::filesystem::directory_iterator(dir.path() / "messages" / "scheduled"))
        ++files;
    EXPECT_EQ(files, 1u);
}

TEST_F(StoreOutbox, RemovalTakesTheFileAndMissingFilesReadAsNoContent) {
    auto entry = store->schedule(message(), "A", Date{start}, 0);
    auto file = dir.path() / "messages" / "scheduled" / (entry.id + ".json");
    std::filesystem::remove(file);
    EXPECT_EQ(store->scheduledContent(entry.id), std::nullopt);
    // The row must go even though its file is already missing, or the entry could never be cleared
    // from the outbox.
    store->removeScheduled(entry.id);
    EXPECT_TRUE(store->scheduledMessages().empty());

    auto second = store->schedule(message(), "A", Date{start}, 0);
    store->removeScheduled(second.id);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "messages" / "scheduled" / (second.id + ".json")));
    // Broken data on both sides: a truncated JSON file and a recipient list that is no JSON. Each
    // has to read as empty, not throw, or one bad row would make the whole outbox unreadable. The
    // temporary stream closes at the end of the statement, so the content is on disk before it is
    // read.
    std::ofstream(dir.path() / "messages" / "scheduled" / "junk.json") << "{";
    shell("INSERT INTO scheduled (id, account_id, send_at, path, subject, to_json) VALUES ('j', 'A', 0, '" +
          (dir.path() / "messages" / "scheduled" / "junk.json").string() + "', 's', 'nonsense')");
    EXPECT_EQ(store->scheduledContent("j"), std::nullopt);
    EXPECT_TRUE(store->scheduledMessages().at(0).to.empty());
}

class StoreFollowUps : public StoreTest {};

TEST_F(StoreFollowUps, RemindersDisappearWhenSomeoneElseReplies) {
    struct Case {
        const char* sentID;
        const char* replyReferences;  // references of a stored message, or empty
        const char* replyFrom;
        bool expectKept;
    };
    // Of the seven reminders, only plain@x and a_b2@x are answered and go. The near misses guard
    // the escaping of the SQL pattern: unescaped, the _ in a_b@x would match the X in aXb@x, and a
    // backslash taken as an escape would make back\slash@x match backslash@x. The own@x row also
    // shows that the user's address is compared without regard to case.
    const Case cases[] = {
        {"plain@x", "<plain@x>", "Ann <ann@example.com>", false},
        {"own@x", "<own@x>", "Me <ME@example.com>", true},  // the user's own message quoting the id
        {"100%@x", "<100a@x>", "Ann <ann@example.com>", true},  // % is no wildcard
        {"a_b@x", "<aXb@x>", "Ann <ann@example.com>", true},    // _ is no wildcard
        {"a_b2@x", "<a_b2@x>", "Ann <ann@example.com>", false},
        {"back\\slash@x", "<backslash@x>", "Ann <ann@example.com>", true},
        {"none@x", "", "", true},
    };
    std::uint32_t uid = 0;
    for (const Case& c : cases) {
        store->addFollowUp("A", c.sentID, "s", {{"Ann", "ann@example.com"}}, Date{start}, Date{start + 86400});
        if (*c.replyReferences)
            insert(FolderRole::inbox, ++uid, {.messageID = "reply" + std::to_string(uid) + "@x", .from = c.replyFrom,
                                              .references = c.replyReferences});
    }
    std::set<std::string> kept;
    for (const auto& f : store->followUps()) kept.insert(f.messageID);
    for (const Case& c : cases) EXPECT_EQ(kept.count(c.sentID) == 1, c.expectKept) << c.sentID;
    // Answered reminders are gone from the table too, not merely filtered out of the result.
    EXPECT_EQ(shell("SELECT COUNT(*) FROM followups"), std::to_string(kept.size()));

    // Mail of an account no longer stored: every sender is someone else.
    store->syncFolders("Z", {{"INBOX", "Inbox", FolderRole::inbox}});
    store->addFollowUp("Z", "gone@x", "s", {}, Date{start}, Date{start});
    // The sender is the user's own address in account A, yet here it ends the reminder: own
    // addresses are looked up for the reminder's account, and Z has none.
    insert(FolderRole::inbox, 99, {.messageID = "r99@x", .from = "me@example.com", .references = "<gone@x>"}, "Z");
    for (const auto& f : store->followUps()) EXPECT_NE(f.messageID, "gone@x");
}

TEST_F(StoreFollowUps, ReplacingAndEditingReminders) {
    PostCounter outbox(nimbraOutboxChanged);
    auto first = store->addFollowUp("A", "m@x", "one", {}, Date{start}, Date{start + 10});
    // A message has at most one reminder per account: adding another replaces the first under a
    // new id, and each call posts once.
    auto second = store->addFollowUp("A", "m@x", "two", {{"Ann", "ann@example.com"}}, Date{start}, Date{start + 20});
    EXPECT_EQ(outbox.take(), 2);
    EXPECT_NE(first.id, second.id);
    EXPECT_EQ(store->followUps(), std::vector<FollowUp>{second});

    // A failed insert keeps the earlier reminder.
    store.reset();
    shell("CREATE TRIGGER refuse BEFORE INSERT ON followups BEGIN SELECT RAISE(ABORT, 'full'); END;");
    open();
    // Replacing is all or nothing: when the insert is aborted, the reminder "two" must still be
    // there unchanged.
    EXPECT_THROW(store->addFollowUp("A", "m@x", "three", {}, Date{start}, Date{start}), DBError);
    EXPECT_EQ(store->followUps(), std::vector<FollowUp>{second});
    store.reset();
    shell("DROP TRIGGER refuse");
    open();

    // A nullopt argument leaves that field alone, with one exception: setting a new due date, as
    // below, also clears the notified mark.
    store->setFollowUp(second.id, std::nullopt, true);
    EXPECT_TRUE(store->followUps().at(0).notified);
    store->setFollowUp(second.id, Date{start + 500}, std::nullopt);
    EXPECT_FALSE(store->followUps().at(0).notified);
    EXPECT_EQ(store->followUps().at(0).due, Date{start + 500});

    auto other = store->addFollowUp("A", "n@x", "n", {}, Date{start}, Date{start + 100});
    // An empty id list matches nothing, and ids count only within the given account. With both ids
    // the result is n@x, due at start + 100, not m@x, due at start + 500.
    EXPECT_EQ(store->followUp("A", {}), std::nullopt);
    EXPECT_EQ(store->followUp("A", {"m@x", "n@x"})->id, other.id);
    EXPECT_EQ(store->followUp("B", {"m@x"}), std::nullopt);
    store->removeFollowUp(other.id);
    EXPECT_EQ(store->followUps().size(), 1u);

    insert(FolderRole::sent, 1, {.messageID = "m@x"});
    EXPECT_EQ(store->threadKey("A", "m@x"), "m@x");
    EXPECT_EQ(store->threadKey("A", "zzz@x"), std::nullopt);
}

TEST_F(StoreFollowUps, SettingsSurviveAReopen) {
    EXPECT_EQ(store->setting("ai.model"), std::nullopt);
    store->setSetting("ai.model", "first");
    store->setSetting("ai.model", "second");
    // The length of 24 takes in the 23 characters written and the literal's closing NUL, so the
    // value has a zero byte inside and at its end. Storing it as a C string would cut it at the
    // first one.
    store->setSetting("brief.text", std::string("multi\nline with a \0 NUL", 24));
    store->setSetting("absent", std::nullopt);
    open();
    EXPECT_EQ(store->setting("ai.model"), "second");
    EXPECT_EQ(store->setting("brief.text"), std::string("multi\nline with a \0 NUL", 24));
    store->setSetting("ai.model", std::nullopt);
    EXPECT_EQ(store->setting("ai.model"), std::nullopt);
}

TEST_F(StoreFollowUps, InvitesAndNotes) {
    AnsweredInvite invite{.uid = "ev1", .accountID = "A", .threadKey = "t", .title = "Standup",
                          .start = Date{start}, .status = "ACCEPTED"};
    store->save(invite);
    EXPECT_EQ(store->inviteStatus("A", "ev1"), "ACCEPTED");
    EXPECT_EQ(store->invites(Date{start}, Date{start + 1}).size(), 1u);
    EXPECT_TRUE(store->invites(Date{start - 10}, Date{start}).empty());  // the end is exclusive
    // The new end still lies after the queried range begins, so the invite drops out of the list
    // for being declined. Its status stays available through inviteStatus.
    invite.status = "DECLINED";
    invite.end = Date{start + 900};
    store->save(invite);
    EXPECT_EQ(store->inviteStatus("A", "ev1"), "DECLINED");
    EXPECT_TRUE(store->invites(Date{start}, Date{start + 1}).empty());

    store->save(Note{"n1", "first", Date{start}});
    store->save(Note{"n2", "second", Date{start + 1}});
    // Saving under an existing id overwrites that note, so two notes remain, and n1, now dated
    // start + 2, is listed before n2 at start + 1.
    store->save(Note{"n1", "first, edited", Date{start + 2}});
    auto notes = store->notes();
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0], (Note{"n1", "first, edited", Date{start + 2}}));
    store->deleteNote("n2");
    store->deleteNote("never");
    EXPECT_EQ(store->notes().size(), 1u);
}

}  // namespace
}  // namespace nimbra
