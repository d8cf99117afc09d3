#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>

#include "StoreFixture.h"
#include "platform/Crypto.h"

namespace nimbra {
namespace {

using testing::Mail;
using testing::PostCounter;
using testing::StoreTest;

class StoreOps : public StoreTest {
protected:
    // Two messages in each of inbox, projects and sent.
    std::vector<MessageSummary> spread() {
        std::vector<MessageSummary> out;
        std::uint32_t uid = 10;
        for (FolderRole role : {FolderRole::inbox, FolderRole::other, FolderRole::sent})
            for (int i = 0; i < 2; ++i)
                out.push_back(insert(role, ++uid, {.messageID = "m" + std::to_string(uid) + "@x"}));
        return out;
    }
    std::size_t visible() { return store->threads(MailboxScope::folder(folder(FolderRole::inbox).id), {}, 100).size() +
                                   store->threads(MailboxScope::folder(folder(FolderRole::other).id), {}, 100).size() +
                                   store->threads(MailboxScope::role(FolderRole::sent), {}, 100).size(); }
};

TEST_F(StoreOps, FlagChangesQueueOnlyWhatChanges) {
    auto inbox = folder(FolderRole::inbox);
    auto read = insert(FolderRole::inbox, 1, {.messageID = "r@x", .flags = {"\\Seen"}});
    auto unread1 = insert(FolderRole::inbox, 2, {.messageID = "u1@x"});
    auto unread2 = insert(FolderRole::other, 3, {.messageID = "u2@x"});
    PostCounter changed(nimbraStoreChanged);

    store->setSeen(true, {read});
    EXPECT_EQ(changed.take(), 0);
    EXPECT_EQ(shell("SELECT COUNT(*) FROM ops"), "0");

    store->setSeen(false, {unread1, read, unread2});
    EXPECT_EQ(changed.take(), 1);
    EXPECT_EQ(shell("SELECT kind || ' ' || uids || ' ' || group_id FROM ops"), "setUnseen 1 ");

    store->setSeen(true, {unread1, unread2});
    auto ops = store->pendingOps("A");
    ASSERT_EQ(ops.size(), 3u);
    EXPECT_EQ(ops[1].kind, PendingOpKind::setSeen);
    EXPECT_EQ(ops[1].folderID + ops[2].folderID, inbox.id + unread2.folderID);  // one per folder
    EXPECT_EQ(shell("SELECT COUNT(*) FROM ops WHERE uid_validity != 0"), "0");  // never synced yet: unknown

    store->recordSync(inbox.id, 77, 10, 1);
    store->setFlagged(true, {unread1});
    EXPECT_EQ(shell("SELECT kind || ' ' || uid_validity FROM ops ORDER BY id DESC LIMIT 1"), "setFlagged 77");
    EXPECT_TRUE(store->messages({unread1.id})[0].flagged);
}

TEST_F(StoreOps, UndoGroupSpanningThreeFolders) {
    struct Case {
        const char* name;
        int completedBefore;  // operations of the group completed before the undo
        bool failedOnce;      // the first operation was refused once before the undo
        bool expectedUndo;
        std::size_t expectedVisible;  // one thread per message
    };
    const Case cases[] = {
        {"undo at once", 0, false, true, 6},
        {"undo after one folder's move completed", 1, false, true, 4},
        {"undo while one waits for a retry", 0, true, true, 6},
        {"nothing left to undo", 3, false, false, 0},
    };
    for (const Case& c : cases) {
        store.reset();
        std::filesystem::remove_all(dir.path());
        std::filesystem::create_directories(dir.path());
        open();
        auto messages = spread();
        PostCounter changed(nimbraStoreChanged);
        std::string group = store->move(messages, FolderRole::archive, 5);
        EXPECT_TRUE(uuid::isValid(group)) << c.name;
        EXPECT_EQ(changed.take(), 1) << c.name;
        EXPECT_EQ(visible(), 0u) << c.name;
        EXPECT_TRUE(store->pendingOps("A").empty()) << c.name;
        EXPECT_NEAR(store->nextOpDelay("A").value_or(-1), 5, 1e-6) << c.name;

        clock->advance(6);
        auto ops = store->pendingOps("A");
        ASSERT_EQ(ops.size(), 3u) << c.name;
        for (const auto& op : ops) EXPECT_EQ(op.argument, "archive");
        for (int i = 0; i < c.completedBefore; ++i) store->completeOp(ops[i]);
        if (c.failedOnce) store->failOp(ops[0]);
        changed.take();

        EXPECT_EQ(store->undo(group), c.expectedUndo) << c.name;
        EXPECT_EQ(changed.take(), c.expectedUndo ? 1 : 0) << c.name;
        EXPECT_EQ(visible(), c.expectedVisible) << c.name;
        EXPECT_EQ(shell("SELECT COUNT(*) FROM ops"), "0") << c.name;
        EXPECT_EQ(shell("SELECT COUNT(*) FROM messages"), std::to_string(6 - 2 * c.completedBefore)) << c.name;
        EXPECT_EQ(indexShell("SELECT COUNT(*) FROM messages_fts"), std::to_string(6 - 2 * c.completedBefore)) << c.name;
        EXPECT_FALSE(store->undo(group)) << c.name;
    }
    EXPECT_FALSE(store->undo(store->move({}, FolderRole::trash, 5)));
    EXPECT_FALSE(store->undo(""));
}

TEST_F(StoreOps, FailOpRetriesFourTimesThenGivesUp) {
    struct Case {
        int attempts;
        bool givenUp;
    };
    const Case cases[] = {{0, false}, {3, false}, {4, true}, {5, true}};
    for (const Case& c : cases) {
        auto m = insert(FolderRole::inbox, 100 + c.attempts, {.messageID = "f" + std::to_string(c.attempts) + "@x"});
        store->move({m}, FolderRole::trash, 0);
        auto op = store->pendingOps("A").back();
        shell("UPDATE ops SET attempts = " + std::to_string(c.attempts) + " WHERE id = " + std::to_string(op.id));
        op.attempts = c.attempts;
        PostCounter changed(nimbraStoreChanged);
        EXPECT_EQ(store->failOp(op), c.givenUp) << c.attempts;
        EXPECT_EQ(changed.count(), c.givenUp ? 1 : 0) << c.attempts;
        EXPECT_EQ(store->thread("A", m.threadKey).has_value(), c.givenUp) << c.attempts;
        if (c.givenUp) {
            EXPECT_EQ(shell("SELECT COUNT(*) FROM ops WHERE id = " + std::to_string(op.id)), "0");
        } else {
            EXPECT_EQ(shell("SELECT attempts || ' ' || CAST(not_before AS INTEGER) FROM ops WHERE id = " + std::to_string(op.id)),
                      std::to_string(c.attempts + 1) + " " + std::to_string(static_cast<long>(start + 30)));
            EXPECT_TRUE(store->pendingOps("A").empty());
            EXPECT_EQ(store->nextOpDelay("A"), 30.0);
            shell("DELETE FROM ops");
        }
    }
}

TEST_F(StoreOps, GivingUpAFlagChangeKeepsAPendingMoveHidden) {
    auto m = insert(FolderRole::inbox, 1, {.messageID = "a@x"});
    store->setFlagged(true, {m});
    store->move({m}, FolderRole::archive, 0);
    auto flagOp = store->pendingOps("A").front();
    ASSERT_EQ(flagOp.kind, PendingOpKind::setFlagged);
    flagOp.attempts = 4;
    store->failOp(flagOp);
    EXPECT_FALSE(store->thread("A", "a@x"));  // still hidden by the waiting move
    EXPECT_TRUE(store->messages({m.id})[0].flagged);  // the user's flag stays
}

TEST_F(StoreOps, UnknownKindsAndTargetsAreKeptButNeverRun) {
    auto inbox = folder(FolderRole::inbox);
    auto m = insert(FolderRole::inbox, 1, {.messageID = "a@x"});
    shell("INSERT INTO ops (account_id, kind, folder_id, uids) VALUES ('A', 'purge', " + std::to_string(inbox.id) + ", '1')");
    shell("INSERT INTO ops (account_id, kind, folder_id, uids, argument) VALUES ('A', 'move', " + std::to_string(inbox.id) +
          ", '1', 'shredder')");
    shell("INSERT INTO ops (account_id, kind, folder_id, uids) VALUES ('A', 'setUnseen', " + std::to_string(inbox.id) +
          ", '12,,x,40')");
    auto ops = store->pendingOps("A");
    ASSERT_EQ(ops.size(), 1u);
    EXPECT_EQ(ops[0].kind, PendingOpKind::setUnseen);
    EXPECT_EQ(ops[0].uids, (std::vector<std::uint32_t>{12, 40}));
    store->completeOp(ops[0]);
    EXPECT_EQ(shell("SELECT COUNT(*) FROM ops"), "2");
    EXPECT_EQ(store->nextOpDelay("A"), std::nullopt);  // nothing runnable: no busy wake-ups
    // Their UIDs still shield the message from reconciliation.
    store->reconcile(inbox.id, {1, 1}, {});
    EXPECT_EQ(store->messages({m.id}).size(), 1u);
}

TEST_F(StoreOps, AppendsAndTheirStagedFiles) {
    auto sent = folder(FolderRole::sent);
    auto staged = store->stageOutgoing("Subject: sent\r\n\r\nx");
    store->enqueueAppend("A", sent.id, staged);
    auto ops = store->pendingOps("A");
    ASSERT_EQ(ops.size(), 1u);
    EXPECT_EQ(ops[0].kind, PendingOpKind::append);
    EXPECT_EQ(ops[0].argument, staged);
    EXPECT_EQ(store->nextOpDelay("A"), 0.0);
    PostCounter changed(nimbraStoreChanged);
    store->completeOp(ops[0]);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_FALSE(std::filesystem::exists(staged));
    // A second completion of a file already gone is no error; a path outside the
    // store's staging folder is never removed.
    auto outside = dir.path() / "keep.txt";
    std::ofstream(outside) << "x";
    store->enqueueAppend("A", sent.id, outside.string());
    store->completeOp(store->pendingOps("A").at(0));
    EXPECT_TRUE(std::filesystem::exists(outside));
    EXPECT_EQ(store->nextOpDelay("A"), std::nullopt);
}

// A Sent copy may be the user's only copy of what they sent: given up, it is kept with its
// staged file (also through the tidying at start) until it is queued again, by request or
// when a listing brings back a Sent folder for a copy whose folder went.
TEST_F(StoreOps, AGivenUpSentCopyIsKeptUntilQueuedAgain) {
    const auto staged = store->stageOutgoing("Message-ID: <copy@x>\r\n\r\nx");
    store->enqueueAppend("A", folder(FolderRole::sent).id, staged);
    store->markOpStarted(store->pendingOps("A").at(0).id);
    for (int attempt = 1; attempt <= 5; ++attempt) {
        const auto due = store->pendingOps("A");
        ASSERT_EQ(due.size(), 1u) << attempt;
        EXPECT_GT(due[0].startedAt, 0);
        EXPECT_EQ(store->failOp(due[0]), attempt == 5) << attempt;
        clock->advance(31);
    }
    EXPECT_TRUE(store->pendingOps("A").empty());
    EXPECT_EQ(store->nextOpDelay("A"), std::nullopt) << "a given-up copy must not keep the loop awake";
    store->removeUnqueuedStaged();
    EXPECT_TRUE(std::filesystem::exists(staged));

    EXPECT_EQ(store->requeueHeldAppends("B"), 0);
    EXPECT_EQ(store->requeueHeldAppends(), 1);
    auto due = store->pendingOps("A");
    ASSERT_EQ(due.size(), 1u);
    EXPECT_EQ(due[0].attempts, 0);
    EXPECT_EQ(due[0].argument, staged);

    // The Sent folder goes from the server, the copy is given up, and another one is listed.
    const std::vector<Store::ListedMailbox> withoutSent{{"INBOX", "Inbox", FolderRole::inbox}};
    store->syncFolders("A", withoutSent);
    due[0].attempts = Store::maxOpAttempts - 1;
    EXPECT_TRUE(store->failOp(due[0]));
    EXPECT_TRUE(store->pendingOps("A").empty());
    store->syncFolders("A", withoutSent);
    EXPECT_TRUE(store->pendingOps("A").empty()) << "queued again with no Sent folder to file it in";
    store->syncFolders("A", {{"INBOX", "Inbox", FolderRole::inbox}, {"Sent Items", "Sent Items", FolderRole::sent}});
    due = store->pendingOps("A");
    ASSERT_EQ(due.size(), 1u);
    EXPECT_EQ(due[0].folderID, folder(FolderRole::sent).id);
    EXPECT_EQ(due[0].attempts, 0);
    store->completeOp(due[0]);
    EXPECT_FALSE(std::filesystem::exists(staged));
}

// A Sent copy queued while its message is on its way waits for the answer: the server
// taking the message (or its answer being lost) makes the copy due, a refusal removes it
// with its file, and a run that ended not knowing leaves it due at the next start.
TEST_F(StoreOps, ASentCopyQueuedBeforeItsMessageWentWaitsForTheAnswer) {
    enum class Then { taken, refused, runEnded };
    for (const Then then : {Then::taken, Then::refused, Then::runEnded}) {
        const auto staged = store->stageOutgoing("Message-ID: <copy@x>\r\n\r\nx");
        const auto op = store->enqueueAppend("A", folder(FolderRole::sent).id, staged, true);
        EXPECT_TRUE(store->pendingOps("A").empty());
        EXPECT_EQ(store->nextOpDelay("A"), std::nullopt);
        store->requeueHeldAppends();  // checking for mail while the message goes
        EXPECT_TRUE(store->pendingOps("A").empty());

        if (then == Then::taken) store->settleSentCopy(op, true);
        if (then == Then::refused) store->settleSentCopy(op, false);
        if (then == Then::runEnded) store->recoverSentCopies();
        const auto due = store->pendingOps("A");
        EXPECT_EQ(std::filesystem::exists(staged), then != Then::refused);
        ASSERT_EQ(due.size(), then == Then::refused ? 0u : 1u);
        if (due.empty()) continue;
        EXPECT_EQ(due[0].id, op);
        EXPECT_EQ(due[0].argument, staged);
        store->completeOp(due[0]);
    }
}

// A renumbered folder: its queued operations wait, then follow their messages to the new
// UIDs: a message whose bytes are the same, wherever and whenever it arrived again. One
// that only shares a Message-ID, size and arrival time, one whose body was never stored
// (nothing tells it from a look-alike), and one gone are left out; an operation left with
// none of its messages goes. Every operation that lost a message is reported.
TEST_F(StoreOps, OperationsOfARenumberedFolderFollowOnlyTheSameBytes) {
    auto inbox = folder(FolderRole::inbox);
    store->recordSync(inbox.id, 5, 10, 1);
    auto withBody = [&](const MessageSummary& m, const std::string& text) {
        store->saveBody(m.id, "Subject: " + text + "\r\n\r\n" + text + "\r\n", std::nullopt);
        return m;
    };
    auto read = withBody(insert(FolderRole::inbox, 1, {.messageID = "a@x", .date = start}), "a");
    // Stored before bodies were stored with their digest: its file tells.
    shell("UPDATE messages SET raw_digest = NULL WHERE id = " + std::to_string(read.id));
    auto trashed = withBody(insert(FolderRole::inbox, 2, {.messageID = "b@x", .date = start}), "b");
    auto archived = withBody(insert(FolderRole::inbox, 3, {.messageID = "c@x", .date = start}), "c");
    insert(FolderRole::inbox, 4, {.messageID = "d@x", .date = start - 100});
    auto starred = withBody(insert(FolderRole::inbox, 5, {.messageID = "d@x", .references = "<a@x>", .date = start}), "d");
    auto scanned = withBody(insert(FolderRole::inbox, 6, {.messageID = "scan@office", .date = start, .size = 5000}), "page 1");
    auto unfetched = insert(FolderRole::inbox, 7, {.messageID = "e@x", .date = start});
    store->setSeen(true, {read});
    const std::string trashGroup = store->move({trashed}, FolderRole::trash, 60);
    store->move({archived}, FolderRole::archive, 0);
    store->setFlagged(true, {starred});
    store->expunge({scanned}, 0);
    store->setFlagged(true, {unfetched});
    store->enqueueAppend("A", inbox.id, store->stageOutgoing("x"));
    std::map<PendingOpKind, std::vector<std::int64_t>> opIDs;
    for (const PendingOp& op : store->pendingOps("A")) opIDs[op.kind].push_back(op.id);

    store->resetFolder(inbox.id);
    EXPECT_EQ(store->folder(inbox.id)->uidValidity, 0u);
    EXPECT_TRUE(store->knownUIDs(inbox.id, 0).empty());
    auto due = store->pendingOps("A");
    ASSERT_EQ(due.size(), 1u) << "operations waiting for new UIDs must not run";
    EXPECT_EQ(due[0].kind, PendingOpKind::append);

    // The server's new numbering; c@x is gone. A copy of the same message elsewhere is
    // never mistaken for it; a@x came back later than it first arrived.
    withBody(insert(FolderRole::archive, 2, {.messageID = "c@x", .date = start}), "c");
    auto readAgain = insert(FolderRole::inbox, 11, {.messageID = "a@x", .date = start + 50});
    auto trashedAgain = insert(FolderRole::inbox, 12, {.messageID = "b@x", .date = start});
    auto olderD = insert(FolderRole::inbox, 14, {.messageID = "d@x", .date = start - 100});
    auto starredAgain = insert(FolderRole::inbox, 15, {.messageID = "d@x", .references = "<a@x>", .date = start});
    // Other scans under the deleted one's Message-ID: another size; the same size and
    // arrival with another page on it.
    insert(FolderRole::inbox, 16, {.messageID = "scan@office", .date = start, .size = 7000});
    auto otherPage = insert(FolderRole::inbox, 17, {.messageID = "scan@office", .date = start, .size = 5000});
    insert(FolderRole::inbox, 18, {.messageID = "e@x", .date = start});
    EXPECT_EQ(store->unplacedTargets(inbox.id), std::vector<std::string>{"c@x"});

    // The rows whose bytes decide: those with a waiting message's Message-ID and size.
    std::set<std::int64_t> toConfirm;
    for (const auto& request : store->bodiesToConfirmTargets(inbox.id)) toConfirm.insert(request.id);
    EXPECT_EQ(toConfirm, (std::set<std::int64_t>{readAgain.id, trashedAgain.id, olderD.id, starredAgain.id, otherPage.id}));
    withBody(readAgain, "a");
    withBody(trashedAgain, "b");
    withBody(olderD, "an older d");
    withBody(starredAgain, "d");
    withBody(otherPage, "page 2");
    EXPECT_TRUE(store->bodiesToConfirmTargets(inbox.id).empty());

    PostCounter changed(nimbraStoreChanged);
    const Store::Retargeted retargeted = store->retargetOps(inbox.id, 6);
    EXPECT_EQ(retargeted.waiting, 6);
    EXPECT_EQ(changed.count(), 1);
    std::set<std::int64_t> lost;
    for (const PendingOp& op : retargeted.lost) {
        lost.insert(op.id);
        EXPECT_EQ(op.accountID, "A");
        EXPECT_EQ(op.folderID, inbox.id);
    }
    EXPECT_EQ(lost, (std::set<std::int64_t>{opIDs[PendingOpKind::move].back(), opIDs[PendingOpKind::delete_].front(),
                                            opIDs[PendingOpKind::setFlagged].back()}))
        << "the archive of a message gone, the delete of a scan another page now holds, the star of a message never read";
    EXPECT_TRUE(store->unplacedTargets(inbox.id).empty());

    std::map<PendingOpKind, std::vector<std::uint32_t>> uids;
    for (const PendingOp& op : store->pendingOps("A")) uids[op.kind] = op.uids;
    EXPECT_EQ(uids[PendingOpKind::setSeen], std::vector<std::uint32_t>{11});
    EXPECT_EQ(uids[PendingOpKind::setFlagged], std::vector<std::uint32_t>{15});
    EXPECT_FALSE(uids.count(PendingOpKind::move)) << "the trash waits for its undo window";
    EXPECT_FALSE(uids.count(PendingOpKind::delete_)) << "another scan was deleted for the one deleted";
    EXPECT_EQ(store->pendingOps("A").size(), 3u);
    EXPECT_EQ(shell("SELECT uid, seen, flagged, hidden FROM messages WHERE folder_id = " + std::to_string(inbox.id) +
                    " ORDER BY uid"),
              "11|1|0|0\n12|0|0|1\n14|0|0|0\n15|0|1|0\n16|0|0|0\n17|0|0|0\n18|0|0|0");
    EXPECT_EQ(shell("SELECT uids, uid_validity FROM ops WHERE kind = 'move'"), "12|6");

    // The local state holds against the server's flags while the operations wait.
    store->reconcile(inbox.id, {11, 15}, {{11, {}}, {12, {}}, {14, {}}, {15, {}}});
    EXPECT_EQ(shell("SELECT seen FROM messages WHERE folder_id = " + std::to_string(inbox.id) + " AND uid = 11"), "1");
    // And the user can still take the trash back.
    EXPECT_TRUE(store->undo(trashGroup));
    EXPECT_EQ(shell("SELECT hidden FROM messages WHERE folder_id = " + std::to_string(inbox.id) + " AND uid = 12"), "0");
}

}  // namespace
}  // namespace nimbra
