/*
 * Follows mail from the server's answers into the store: fetched headers become rows with decoded
 * fields, a date, a category and a conversation key, and later answers update or delete those
 * rows. Folder and UID together identify a row throughout, so a known UID adds nothing and a
 * renumbered folder must refuse batches fetched earlier. Changes the user has queued locally win
 * over what the server reports until they are done. The tests check the message rows, the
 * full-text index beside them and the number of change notifications, which stays the same when
 * nothing differs.
 */
#include <gtest/gtest.h>

#include "StoreFixture.h"

namespace nimbra {
namespace {

using testing::fetched;
using testing::Mail;
using testing::PostCounter;
using testing::StoreTest;

class StoreIngest : public StoreTest {};

TEST_F(StoreIngest, FetchedHeadersBecomeRowsWithTheirFields) {
    // The input is untidy on purpose: encoded words, stray blanks and a line end around the
    // subject, two senders, and a flag and a content type in unusual case.
    Mail m{.messageID = "root@x",
           .subject = "  =?UTF-8?Q?Caf=C3=A9?= plans \r\n",
           .from = "=?UTF-8?Q?Z=C3=B6e?= <zoe@example.com>, other@example.com",
           .to = "Me <me@example.com>, bob@example.com",
           .cc = "Carol <carol@example.com>",
           .extra = "Content-Type: Multipart/Mixed; boundary=x\r\nList-Unsubscribe: <https://u.example/x>\r\n",
           .flags = {"\\SEEN", "\\Answered", "$Junk"}};
    auto item = fetched(5, m);
    item.size = 4321;
    PostCounter changed(nimbraStoreChanged);
    auto stored = store->insertHeaders(folder(FolderRole::inbox), {item});
    // One notification covers the whole batch.
    EXPECT_EQ(changed.count(), 1);
    ASSERT_EQ(stored.size(), 1u);
    const MessageSummary& s = stored[0];
    EXPECT_EQ(s.uid, 5u);
    EXPECT_EQ(s.folderRole, FolderRole::inbox);
    EXPECT_EQ(s.messageID, "root@x");
    EXPECT_EQ(s.threadKey, "root@x");
    EXPECT_EQ(s.subject, "Café plans");
    // Only the first From address is kept, while To and Cc keep their full lists.
    EXPECT_EQ(s.from, (Address{"Zöe", "zoe@example.com"}));
    EXPECT_EQ(s.to, (std::vector<Address>{{"Me", "me@example.com"}, {"", "bob@example.com"}}));
    EXPECT_EQ(s.cc, (std::vector<Address>{{"Carol", "carol@example.com"}}));
    EXPECT_TRUE(s.seen);
    EXPECT_TRUE(s.answered);
    EXPECT_FALSE(s.flagged);
    // Known from the multipart/mixed content type in the header alone, as no body has been saved
    // yet.
    EXPECT_TRUE(s.hasAttachments);
    // The List-Unsubscribe header decides this; the sender's address alone would give people.
    EXPECT_EQ(s.category, MailCategory::updates);
    EXPECT_EQ(s.unsubscribe, "<https://u.example/x>");
    EXPECT_EQ(s.date, Date{m.date});
    EXPECT_EQ(shell("SELECT size FROM messages"), "4321");
    // Recipients are To followed by Cc, each written as name, space, address. The nameless bob
    // keeps the space of his empty name, hence two blanks before him. The body column stays empty
    // because only the header is stored.
    EXPECT_EQ(indexShell("SELECT subject || '|' || sender || '|' || recipients || '|' || body FROM messages_fts"),
              "Café plans|Zöe zoe@example.com|Me me@example.com  bob@example.com Carol carol@example.com|");

    // The same batch again adds nothing and says nothing.
    EXPECT_TRUE(store->insertHeaders(folder(FolderRole::inbox), {item}).empty());
    // The UID is already known in this folder, so the returned list, which holds only new rows, is
    // empty.
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(StoreIngest, DatesFallBackFromInternalDateToTheHeaderToNow) {
    auto withHeader = fetched(1, {.extra = "Date: Tue, 14 Nov 2023 22:13:20 +0000\r\n"});
    // The server's date comes first when it is there, so it is removed to let the Date header
    // count.
    withHeader.internalDate.reset();
    auto unreadable = fetched(2, {.extra = "Date: someday\r\n"});
    unreadable.internalDate.reset();
    auto stored = store->insertHeaders(folder(FolderRole::inbox), {withHeader, unreadable});
    ASSERT_EQ(stored.size(), 2u);
    // 14 November 2023 22:13:20 UTC is 1,700,000,000 seconds after the Unix epoch.
    EXPECT_EQ(stored[0].date, Date{1'700'000'000});
    // With no server date and a header that can't be parsed, the time of the test's clock is used.
    EXPECT_EQ(stored[1].date, Date{start});
}

TEST_F(StoreIngest, ItemsWithoutUIDOrHeaderBlock) {
    // UID 0 stands for an answer without a UID; it can't be addressed in the folder later, so it
    // is skipped while the rest of the batch is stored.
    IMAPFetched noUID = fetched(0, {});
    IMAPFetched noHeader;
    noHeader.uid = 42;
    auto stored = store->insertHeaders(folder(FolderRole::other), {noUID, noHeader});
    ASSERT_EQ(stored.size(), 1u);
    // Without a Message-ID or references the key is built from folder and UID, for example x-7-42
    // in folder 7, so such messages don't fall into one conversation.
    EXPECT_EQ(stored[0].threadKey, "x-" + std::to_string(folder(FolderRole::other).id) + "-42");
    EXPECT_EQ(stored[0].subject, "");
    EXPECT_EQ(stored[0].from, Address{});
}

// Each case stores its messages in order and expects their conversation keys.
struct ThreadCase {
    const char* name;
    struct Step {
        FolderRole role;
        const char* account;
        Mail mail;
        // Null when the key depends on the row and can't be written down. A case whose first step
        // has null must have at least two steps, because their keys are then compared with each
        // other.
        const char* expectedKey;
    };
    std::vector<Step> steps;
};

TEST_F(StoreIngest, ConversationKeys) {
    // A second account with an inbox of its own, needed by the case about crossing accounts.
    store->save(testing::account("B", "b@example.com"));
    store->syncFolders("B", {{"INBOX", "Inbox", FolderRole::inbox}});
    // A referenced message that is already stored lends its own key: r7b answers r7@x but gets
    // p7@x, the key r7 was given. If none is stored, the reference itself becomes the key, so r1
    // takes p1@x and the parent joins it later through its own Message-ID. Empty ids are passed
    // over, and a message with no usable reference falls back on its own Message-ID.
    const ThreadCase cases[] = {
        {"reply stored before its parent joins it",
         {{FolderRole::inbox, "A", {.messageID = "r1@x", .references = "<p1@x>"}, "p1@x"},
          {FolderRole::inbox, "A", {.messageID = "p1@x"}, "p1@x"}}},
        {"In-Reply-To alone names a stored message",
         {{FolderRole::inbox, "A", {.messageID = "p2@x"}, "p2@x"},
          {FolderRole::inbox, "A", {.messageID = "r2@x", .inReplyTo = "<p2@x>"}, "p2@x"}}},
        {"a reply in another folder of the account joins",
         {{FolderRole::sent, "A", {.messageID = "p3@x"}, "p3@x"},
          {FolderRole::inbox, "A", {.messageID = "r3@x", .references = "<unknown@x> <p3@x>"}, "p3@x"}}},
        {"conversations never cross accounts",
         {{FolderRole::inbox, "A", {.messageID = "p4@x"}, "p4@x"},
          {FolderRole::inbox, "B", {.messageID = "r4@x", .references = "<p4@x>"}, "p4@x"},
          {FolderRole::inbox, "B", {.messageID = "r4b@x", .references = "<zz@x>"}, "zz@x"}}},
        {"empty and blank ids are ignored",
         {{FolderRole::inbox, "A", {.messageID = "p5@x", .references = "<>", .inReplyTo = "< >"}, "p5@x"},
          {FolderRole::inbox, "A", {.messageID = "p6@x", .references = "<> <p5@x>"}, "p5@x"}}},
        {"a message whose only reference is empty does not join other such messages",
         {{FolderRole::inbox, "A", {.references = "<>"}, nullptr},
          {FolderRole::inbox, "A", {.references = "<>"}, nullptr}}},
        {"a batch sees its own earlier messages",
         {{FolderRole::inbox, "A", {.messageID = "p7@x"}, "p7@x"},
          {FolderRole::inbox, "A", {.messageID = "r7@x", .references = "<p7@x>"}, "p7@x"},
          {FolderRole::inbox, "A", {.messageID = "r7b@x", .inReplyTo = "<r7@x>"}, "p7@x"}}},
    };
    // Rises across all cases, because the rows of earlier cases stay in the store and a repeated
    // UID would not be stored again. For the same reason each case uses Message-IDs of its own.
    std::uint32_t uid = 100;
    for (const ThreadCase& c : cases) {
        std::vector<std::string> keys;
        for (const auto& step : c.steps) {
            auto stored = insert(step.role, ++uid, step.mail, step.account);
            if (step.expectedKey) {
                EXPECT_EQ(stored.threadKey, step.expectedKey) << c.name;
            }
            keys.push_back(stored.threadKey);
            EXPECT_EQ(stored.threadKey.empty(), false) << c.name;
        }
        // Both messages carry only an empty reference, so equal keys would mean that the empty id
        // had been taken for a shared parent.
        if (!c.steps.front().expectedKey) {
            EXPECT_NE(keys[0], keys[1]) << c.name;
        }
    }
}

// Keys found for a whole batch at once must still see the batch's own earlier rows, and
// the stored rows outside it.
TEST_F(StoreIngest, ConversationKeysWithinOneBatch) {
    // Stored by a call of its own, so that UID 15 has to find it outside its batch.
    insert(FolderRole::inbox, 1, {.messageID = "old@x"});
    // UID 12 reaches p@x in two steps, through the key just given to UID 11. UID 13 names a
    // message that comes later in the batch and takes late@x as its key, which UID 14 then shares
    // by its own id.
    auto stored = store->insertHeaders(folder(FolderRole::inbox),
                                       {fetched(10, {.messageID = "p@x"}),
                                        fetched(11, {.messageID = "r@x", .references = "<p@x>"}),
                                        fetched(12, {.messageID = "rr@x", .inReplyTo = "<r@x>"}),
                                        fetched(13, {.messageID = "early@x", .references = "<late@x>"}),
                                        fetched(14, {.messageID = "late@x"}),
                                        fetched(15, {.messageID = "o@x", .references = "<gone@x> <old@x>"})});
    // Keyed by UID so that the comparison doesn't depend on the order of the returned rows.
    std::map<std::uint32_t, std::string> keys;
    for (const MessageSummary& m : stored) keys[m.uid] = m.threadKey;
    const std::map<std::uint32_t, std::string> expected{
        {10, "p@x"}, {11, "p@x"}, {12, "p@x"}, {13, "late@x"}, {14, "late@x"}, {15, "old@x"}};
    EXPECT_EQ(keys, expected);
}

TEST(StoreClassify, CategoryRules) {
    struct Case {
        const char* headers;
        const char* from;
        MailCategory expected;
    };
    // A telling word must be a whole piece of the local part: team-news@ counts as updates,
    // newsroom@ does not. Case is ignored and a plus sign also separates pieces. A header can make
    // mail from an ordinary sender an update, but its value matters: Auto-Submitted: no leaves it
    // with people.
    const Case cases[] = {
        {"", "no-reply@shop.example", MailCategory::updates},
        {"", "noreply-billing@shop.example", MailCategory::updates},
        {"", "team-news@shop.example", MailCategory::updates},
        {"", "newsroom@paper.example", MailCategory::people},
        {"", "Updates+weekly@x.example", MailCategory::updates},
        {"", "notifications", MailCategory::updates},  // no at sign: the whole text is the local part
        {"", "@billing.example", MailCategory::people},  // the domain is the local part, "billing.example"
        {"", "ann@example.com", MailCategory::people},
        {"Precedence: Bulk\r\n", "ann@example.com", MailCategory::updates},
        {"Precedence: first-class\r\n", "ann@example.com", MailCategory::people},
        {"Auto-Submitted: no\r\n", "ann@example.com", MailCategory::people},
        {"Auto-Submitted: auto-generated\r\n", "ann@example.com", MailCategory::updates},
        {"List-Id: <list.example>\r\n", "ann@example.com", MailCategory::updates},
        {"List-Unsubscribe: <mailto:u@x>\r\n", "ann@example.com", MailCategory::updates},
    };
    for (const Case& c : cases) {
        MIMEHeaders headers(c.headers);
        EXPECT_EQ(Store::classify(headers, Address{"", c.from}), c.expected) << c.headers << c.from;
    }
    EXPECT_EQ(Store::classify(MIMEHeaders(""), std::nullopt), MailCategory::people);
}

// A batch fetched under one UIDVALIDITY (by the older-mail download, or a search on the
// server) that lands after the folder was renumbered is dropped: its UIDs name other
// messages now.
TEST_F(StoreIngest, ABatchFetchedUnderAnEarlierNumberingIsNotStored) {
    const std::int64_t projects = folder(FolderRole::other).id;
    store->recordSync(projects, 5, 10, 1);
    // A copy taken while the folder has numbering 5. It keeps that value after the reset below,
    // like a download that began before it.
    const Folder readThen = *store->folder(projects);
    store->resetFolder(projects);
    store->recordSync(projects, 6, 1, 1);
    EXPECT_TRUE(store->insertHeaders(readThen, {fetched(3, {.messageID = "old@x"})}).empty());
    // storeHeaders is the second way in and must refuse the old numbering as well; it reports a
    // count instead of the rows.
    EXPECT_EQ(store->storeHeaders(readThen, {fetched(4, {.messageID = "old2@x"})}), 0u);
    EXPECT_TRUE(store->knownUIDs(projects, 0).empty());
    // UID 3 was refused above and is accepted here, so the numbering in the Folder passed in
    // decides, not the UID.
    EXPECT_EQ(store->insertHeaders(*store->folder(projects), {fetched(3, {.messageID = "new@x"})}).size(), 1u);
}

TEST_F(StoreIngest, ReconcileFollowsTheServerButSparesQueuedUIDs) {
    auto inbox = folder(FolderRole::inbox);
    std::vector<IMAPFetched> items;
    for (std::uint32_t uid = 1; uid <= 6; ++uid) items.push_back(fetched(uid, {.messageID = "m" + std::to_string(uid) + "@x"}));
    auto stored = store->insertHeaders(inbox, items);
    ASSERT_EQ(stored.size(), 6u);
    // stored[i] holds UID i + 1, as the batch was built from 1 upwards.
    store->setFlagged(true, {stored[0]});           // uid 1: a queued flag change
    store->move({stored[1]}, FolderRole::archive, 0);  // uid 2: a queued move

    PostCounter changed(nimbraStoreChanged);
    // The map is the whole truth for UIDs 1 to 5, both ends included: a UID in that range but not
    // in the map is gone from the server.
    store->reconcile(inbox.id, {1, 5},
                     {{1, {}}, {3, {"\\Seen", "\\Flagged"}}, {4, {}}});  // 2 and 5 gone from the server
    EXPECT_EQ(changed.count(), 1);
    // UID 2 is missing from the map but has a queued move, so it stays; 5 has nothing queued and
    // goes; 6 lies outside the range and is not judged.
    EXPECT_EQ(store->knownUIDs(inbox.id, 0), (std::set<std::uint32_t>{1, 2, 3, 4, 6}));
    auto after = store->messages({stored[0].id, stored[2].id});
    EXPECT_TRUE(after[0].flagged);  // kept its local flag whatever the server said
    EXPECT_TRUE(after[1].seen && after[1].flagged);
    // The index loses its entry together with the row: six stored, one deleted.
    EXPECT_EQ(indexShell("SELECT COUNT(*) FROM messages_fts"), "5");

    // Nothing differs: nothing is posted.
    store->reconcile(inbox.id, {3, 4}, {{3, {"\\Seen", "\\Flagged"}}, {4, {}}});
    EXPECT_EQ(changed.count(), 1);
    // An empty server map for a range deletes all of it but the queued UIDs.
    store->reconcile(inbox.id, {1, 6}, {});
    EXPECT_EQ(store->knownUIDs(inbox.id, 0), (std::set<std::uint32_t>{1, 2}));
    // The second argument is an inclusive lower bound, so 2 leaves out UID 1 and keeps UID 2
    // itself.
    EXPECT_EQ(store->knownUIDs(inbox.id, 2), (std::set<std::uint32_t>{2}));
}

TEST_F(StoreIngest, ChangesNamedByTheServerTouchOnlyTheMessagesNamed) {
    // A CONDSTORE answer names only what changed, QRESYNC what was expunged: every other
    // message stays as it is, and queued operations keep their UIDs.
    auto inbox = folder(FolderRole::inbox);
    std::vector<IMAPFetched> items;
    for (std::uint32_t uid = 1; uid <= 8; ++uid) items.push_back(fetched(uid, {.messageID = "c" + std::to_string(uid) + "@x"}));
    auto stored = store->insertHeaders(inbox, items);
    ASSERT_EQ(stored.size(), 8u);
    store->setSeen(true, {stored[3]});  // uid 4: a queued read

    PostCounter changed(nimbraStoreChanged);
    // UID 4 arrives without \Seen although its read is still queued, so taking the server's word
    // here would undo the user's change.
    store->takeFlags(inbox.id, {{2, {"\\Seen"}}, {4, {}}, {6, {"\\Flagged", "\\Answered"}}});
    EXPECT_EQ(changed.count(), 1);
    // Unlike reconcile, takeFlags draws no conclusion from a UID that is not in the map.
    EXPECT_EQ(store->knownUIDs(inbox.id, 0).size(), 8u) << "flags since a mod-sequence deleted unnamed messages";
    auto now = [&](std::size_t i) { return store->messages({stored[i].id}).at(0); };
    EXPECT_TRUE(now(1).seen);
    EXPECT_TRUE(now(3).seen) << "the queued read was overwritten";
    EXPECT_TRUE(now(5).flagged && now(5).answered);
    EXPECT_FALSE(now(4).seen || now(4).flagged);
    // An empty answer changes nothing and so must post nothing.
    store->takeFlags(inbox.id, {});
    EXPECT_EQ(changed.count(), 1);

    // Both ends of a range are included, so {8, 8} names one message. UID 4 lies within {3, 5} but
    // is spared for its queued read, and {100, 200} matches no stored row, which is allowed.
    store->forgetVanished(inbox.id, {{3, 5}, {8, 8}, {100, 200}});
    EXPECT_EQ(store->knownUIDs(inbox.id, 0), (std::set<std::uint32_t>{1, 2, 4, 6, 7}));
    // One notification for the whole call, however many ranges it names.
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(indexShell("SELECT COUNT(*) FROM messages_fts"), "5");
}

TEST_F(StoreIngest, AMessageWhoseHeaderKeepsFailingIsLeftOutUntilTheServerDropsIt) {
    auto inbox = folder(FolderRole::inbox);
    auto archive = folder(FolderRole::archive);
    // Stops one short of the limit: the UID must not be reported until the failure below reaches
    // it.
    for (std::int64_t attempt = 1; attempt < Store::maxFetchFailures; ++attempt) {
        EXPECT_EQ(store->recordHeaderFailure(inbox.id, 25, "The mail server closed the connection."), attempt);
        EXPECT_TRUE(store->unservableUIDs(inbox.id).empty()) << attempt;
    }
    store->recordHeaderFailure(inbox.id, 25, "Unexpected reply from the mail server: a literal too large");
    // The same UID in another folder is another message; its first failure must not add to the
    // inbox's count.
    store->recordHeaderFailure(archive.id, 25, "The mail server closed the connection.");
    EXPECT_EQ(store->unservableUIDs(inbox.id), (std::set<std::uint32_t>{25}));
    EXPECT_TRUE(store->unservableUIDs(archive.id).empty()) << "counted per folder";
    // One row per folder and UID, with the running count and only the latest error.
    EXPECT_EQ(shell("SELECT failures || ' ' || error FROM header_failures WHERE folder_id = " + std::to_string(inbox.id)),
              "3 Unexpected reply from the mail server: a literal too large");

    // Still on the server: kept. Gone from it, or the folder renumbered: forgotten.
    store->reconcile(inbox.id, {1, 100}, {{25, {}}});
    EXPECT_EQ(store->unservableUIDs(inbox.id), (std::set<std::uint32_t>{25}));
    store->reconcile(inbox.id, {1, 100}, {});
    EXPECT_TRUE(store->unservableUIDs(inbox.id).empty());
    store->resetFolder(archive.id);
    // The inbox record went with the empty reconcile and the archive record with the reset, so the
    // table is empty.
    EXPECT_EQ(shell("SELECT COUNT(*) FROM header_failures"), "0");
}

TEST_F(StoreIngest, SlicesBelowAUIDWalkTheFolderDownwards) {
    auto inbox = folder(FolderRole::inbox);
    std::vector<IMAPFetched> items;
    // The UIDs have gaps, so that counting messages and counting numbers give different slices.
    for (std::uint32_t uid : {3u, 5u, 9u, 10u, 20u, 31u}) items.push_back(fetched(uid, {.messageID = "s" + std::to_string(uid) + "@x"}));
    store->insertHeaders(inbox, items);
    // A slice spans the highest stored UIDs strictly below the bound, at most count of them. Below
    // 31 with a count of 2 these are 20 and 10, giving {10, 20}; the slice's lower end is the next
    // bound, so 10 gives {5, 9} and 5 leaves only 3. Nothing lies below 3, and the empty result
    // ends the walk.
    const struct Case {
        std::uint32_t below;
        std::int64_t count;
        std::optional<Store::UIDRange> slice;
    } cases[] = {
        {31, 2, Store::UIDRange{10, 20}},
        {10, 2, Store::UIDRange{5, 9}},
        {5, 2, Store::UIDRange{3, 3}},
        {3, 2, std::nullopt},
        {1000, 100, Store::UIDRange{3, 31}},
    };
    for (const Case& c : cases) EXPECT_EQ(store->sliceBelow(inbox.id, c.below, c.count), c.slice) << c.below;
}

}  // namespace
}  // namespace nimbra
