/*
 * Tests what an action on a conversation does to its copies in the different folders, and how
 * moves are queued and undone. SetUp() stores two messages as five rows; most tests hand them to
 * the service as threadOf(newest) and read roles and flags back from the store. No test here calls
 * start(), so a move stays a queued operation that hides the copies locally, and undo() can still
 * take it back.
 */
#include <gtest/gtest.h>

#include "support/ServiceFixture.h"

namespace nimbra {
namespace {

using testing::Mail;
using testing::ServiceTest;

class MailActions : public ServiceTest {
protected:
    // One conversation: an older message in Inbox and All Mail, the newest in Inbox,
    // All Mail and Trash.
    void SetUp() override {
        ServiceTest::SetUp();
        older = insert(FolderRole::inbox, 1, {.messageID = "m1@x", .subject = "Plan", .date = start - 200});
        insert(FolderRole::all, 1, {.messageID = "m1@x", .subject = "Plan", .date = start - 200});
        // The reply header ties this message to m1, so both share the thread key used below. The
        // dates lie 100 seconds apart, which makes this one the newest.
        newest = insert(FolderRole::inbox, 2,
                        {.messageID = "m2@x", .subject = "Re: Plan", .inReplyTo = "<m1@x>", .date = start - 100});
        insert(FolderRole::all, 2,
               {.messageID = "m2@x", .subject = "Re: Plan", .inReplyTo = "<m1@x>", .date = start - 100});
        insert(FolderRole::trash, 3,
               {.messageID = "m2@x", .subject = "Re: Plan", .inReplyTo = "<m1@x>", .date = start - 100});
        // Each copy with its message's bytes, as a sync stores them: that makes them copies.
        for (const auto& m : store->allCopies("A", newest.threadKey))
            store->saveBody(m.id, "Message-ID: <" + m.messageID + ">\r\nSubject: " + m.subject + "\r\n\r\nText.\r\n");
    }

    // The expectations rely on the order of the rows: m1 in Inbox and All Mail, then m2 in Inbox,
    // All Mail and Trash.
    std::vector<std::pair<FolderRole, bool>> seen() {
        std::vector<std::pair<FolderRole, bool>> result;
        for (const auto& m : store->allCopies("A", newest.threadKey)) result.emplace_back(m.folderRole, m.seen);
        return result;
    }
    std::vector<std::pair<FolderRole, bool>> flagged() {
        std::vector<std::pair<FolderRole, bool>> result;
        for (const auto& m : store->allCopies("A", newest.threadKey)) result.emplace_back(m.folderRole, m.flagged);
        return result;
    }

    // Both are the Inbox copies as they were when inserted. They don't follow later changes, so
    // the tests ask the store for the current state.
    MessageSummary older, newest;
};

TEST_F(MailActions, ReadAndUnreadLeaveTrashAloneAndUnreadTouchesOnlyTheNewestMessage) {
    using R = FolderRole;
    service->setRead(true, threadOf(newest));
    EXPECT_EQ(seen(), (std::vector<std::pair<R, bool>>{
                          {R::inbox, true}, {R::all, true}, {R::inbox, true}, {R::all, true}, {R::trash, false}}));
    // Marking unread touches m2 alone, in Inbox and All Mail; m1 stays read. One unread message is
    // enough to make the conversation unread.
    service->setRead(false, threadOf(newest));
    EXPECT_EQ(seen(), (std::vector<std::pair<R, bool>>{
                          {R::inbox, true}, {R::all, true}, {R::inbox, false}, {R::all, false}, {R::trash, false}}));
    service->markAllRead({threadOf(newest)});
    // Index 2 is the Inbox copy of m2, which the step before left unread.
    EXPECT_EQ(seen()[2], std::make_pair(R::inbox, true));
}

TEST_F(MailActions, StarringMarksTheNewestMessageAndUnstarringClearsEveryMessage) {
    using R = FolderRole;
    service->setFlagged(true, threadOf(newest));
    EXPECT_EQ(flagged(), (std::vector<std::pair<R, bool>>{
                             {R::inbox, false}, {R::all, false}, {R::inbox, true}, {R::all, true}, {R::trash, false}}));
    // Stars the older message through the store, because the service stars only the newest.
    // Unstarring then has to reach a message that starring would not have touched.
    store->setFlagged(true, {older});
    service->setFlagged(false, threadOf(newest));
    for (const auto& [role, isFlagged] : flagged()) EXPECT_FALSE(isFlagged);
}

TEST_F(MailActions, StarringAConversationOnlyInTrashChangesNothing) {
    const auto lone = insert(FolderRole::trash, 9, {.messageID = "lone@x", .subject = "Alone"});
    // Starring passes over copies in Trash, and this conversation has no other, so nothing is left
    // to mark.
    service->setFlagged(true, threadOf(lone));
    EXPECT_FALSE(store->allCopies("A", lone.threadKey).at(0).flagged);
}

TEST_F(MailActions, MoveTakesTheCopiesTheSourceListShows) {
    using R = FolderRole;
    struct Case {
        const char* name;
        MailboxScope from;
        FolderRole to;
        std::vector<FolderRole> left;  // visible roles afterwards
        bool moves = true;             // false: nothing to move, so no undo group
    };
    // The conversation starts with two copies in Inbox, two in All Mail and one in Trash. Moved
    // copies disappear from the visible roles and don't show up at the destination: moving the
    // Trash copy to Inbox leaves two Inbox roles, not three. The starred case names another
    // account and still acts on this conversation.
    const std::vector<Case> cases = {
        {"archive from the inbox leaves All Mail", MailboxScope::role(R::inbox), R::archive,
         {R::all, R::all, R::trash}},
        {"trash from the archive list takes All Mail", MailboxScope::role(R::archive), R::trash,
         {R::inbox, R::inbox, R::trash}},
        {"one folder by id", MailboxScope::folder(folder(R::all).id), R::inbox, {R::inbox, R::inbox, R::trash}},
        {"a role other than inbox or archive", MailboxScope::role(R::trash), R::inbox,
         {R::inbox, R::inbox, R::all, R::all}},
        {"the starred list behaves like the inbox", MailboxScope::flagged("other account"), R::archive,
         {R::all, R::all, R::trash}},
        {"copies already at the destination stay", MailboxScope::role(R::trash), R::trash,
         {R::inbox, R::inbox, R::all, R::all, R::trash},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto group = service->move(threadOf(newest), c.to, c.from);
        // The size is 36 whether one copy moves or two, so it is no count of copies. An empty
        // group means that nothing was queued.
        EXPECT_EQ(group.size(), c.moves ? 36u : 0u);
        EXPECT_EQ(visibleRoles(newest), c.left);
        service->undo(group);
        // Each case needs all five copies to start from, so the loop must not go on after a failed
        // undo. The last case passes an empty group, which changes nothing.
        ASSERT_EQ(visibleRoles(newest).size(), 5u);
    }
}

TEST_F(MailActions, WithoutAnInboxCopyTheStarredListMovesEverythingButSentDraftsTrashAndJunk) {
    using R = FolderRole;
    const auto archived = insert(R::archive, 5, {.messageID = "s1@x", .subject = "Star"});
    insert(R::sent, 5, {.messageID = "s1@x", .subject = "Star"});
    insert(R::all, 5, {.messageID = "s1@x", .subject = "Star"});
    // The list's scope names no folder and there is no Inbox copy to prefer, so the copies in
    // Archive and All Mail both go. The Sent copy stays where it is.
    service->move(threadOf(archived), R::trash, MailboxScope::snoozed());
    EXPECT_EQ(visibleRoles(archived), std::vector<R>{R::sent});
}

TEST_F(MailActions, MovesWaitForTheUndoWindowOrTheGivenDelay) {
    service->move(threadOf(newest), FolderRole::archive, MailboxScope::role(FolderRole::inbox));
    // Operations that are not due yet are left out of pendingOps(), so it is empty while
    // nextOpDelay() already reports the wait. The -1 makes a missing delay fail the comparison.
    EXPECT_TRUE(store->pendingOps("A").empty());
    EXPECT_NEAR(store->nextOpDelay("A").value_or(-1), undoWindow, 0.01);

    const auto lone = insert(FolderRole::inbox, 9, {.messageID = "lone@x", .subject = "Now"});
    service->move(threadOf(lone), FolderRole::archive, MailboxScope::role(FolderRole::inbox), 0.0);
    // A delay of zero makes this move due at once. The count is 1 because the first move is still
    // waiting.
    EXPECT_EQ(store->pendingOps("A").size(), 1u);
}

TEST_F(MailActions, UndoTakesBackAQueuedMoveOnce) {
    const auto group = service->move(threadOf(newest), FolderRole::archive, MailboxScope::role(FolderRole::inbox));
    // Two of the five copies, those in Inbox, are hidden.
    EXPECT_EQ(visibleRoles(newest).size(), 3u);
    EXPECT_TRUE(service->undo(group));
    EXPECT_EQ(visibleRoles(newest).size(), 5u);
    // The first undo used up the group and took its operations out of the queue, so a second finds
    // nothing and reports false.
    EXPECT_FALSE(service->undo(group));
    EXPECT_EQ(store->nextOpDelay("A"), std::nullopt);
}

TEST_F(MailActions, ArchivingEverythingFromASenderGoesInBatchesOf250) {
    std::vector<IMAPFetched> items;
    // UIDs 100 to 699 make 600 messages. The address is stored in mixed case while the call below
    // uses lower case.
    for (std::uint32_t uid = 100; uid < 700; ++uid)
        items.push_back(testing::fetched(uid, {.messageID = "bulk" + std::to_string(uid) + "@x",
                                               .subject = "Deal " + std::to_string(uid),
                                               .from = "Shop <Deals@Shop.example>"}));
    store->insertHeaders(folder(FolderRole::inbox), items);
    const auto archived = service->archiveAll("deals@shop.example", std::nullopt);
    EXPECT_EQ(archived.count, 600);
    ASSERT_EQ(archived.groups.size(), 3u);
    EXPECT_TRUE(store->inboxMessages("deals@shop.example", std::nullopt).empty());
    // The 600 messages split into groups of 250, 250 and 100, and each group can be undone by
    // itself. Undoing the last brings back exactly 100.
    EXPECT_TRUE(service->undo(archived.groups[2]));
    EXPECT_EQ(store->inboxMessages("deals@shop.example", std::nullopt).size(), 100u);

    // Without a match the result equals an empty Archived, so there is no group to undo.
    EXPECT_EQ(service->archiveAll("nobody@x.example", "A"), MailService::Archived{});
}

TEST_F(MailActions, InboxThreadsOfASenderIgnoreLetterCase) {
    insert(FolderRole::inbox, 20, {.messageID = "c1@x", .subject = "Case", .from = "Bob <Bob@Example.COM>"});
    // This sender shares the domain, so a match on the domain alone would return two threads.
    insert(FolderRole::inbox, 21, {.messageID = "c2@x", .subject = "Other", .from = "Eve <eve@example.com>"});
    const auto threads = service->inboxThreads("bob@example.com", "A");
    ASSERT_EQ(threads.size(), 1u);
    EXPECT_EQ(threads[0].subject, "Case");
}

TEST_F(MailActions, SnoozeAndMuteGoStraightToTheStore) {
    service->snooze(threadOf(newest), Date{start + 3600});
    // Both results are read back at once, with no session or waiting in between.
    EXPECT_EQ(store->nextSnoozeDate(), Date{start + 3600});
    service->setMuted(true, "Ann@Example.com");
    EXPECT_EQ(store->mutedSenders().size(), 1u);
}

}  // namespace
}  // namespace nimbra
