/*
 * Checks how mail records compare and identify themselves: the raw strings of folder roles and
 * categories, equality over whole values, thread ids, and the rules by which two message rows
 * count as copies. The larger tests run over tables, so a new case is usually one more row.
 * Elsewhere a value is copied, one field is changed, and equality must notice the change even
 * where the id stays the same.
 */
#include <gtest/gtest.h>

#include <unordered_set>

#include "model/Event.h"
#include "model/Folder.h"
#include "model/MailboxScope.h"
#include "model/Message.h"
#include "model/Thread.h"

using namespace nimbra;
using json::Json;

TEST(FolderRole, RawValuesTitlesAndOrder) {
    struct Row { FolderRole r; const char* raw; const char* title; };
    // Titles are not unique, as archive and all both show "Archive", and they can differ from the
    // raw string, as junk shows "Spam". Only the raw string leads back to a role, which is why
    // "spam" is rejected below.
    const Row rows[] = {
        {FolderRole::inbox, "inbox", "Inbox"},       {FolderRole::sent, "sent", "Sent"},
        {FolderRole::drafts, "drafts", "Drafts"},    {FolderRole::archive, "archive", "Archive"},
        {FolderRole::all, "all", "Archive"},         {FolderRole::trash, "trash", "Trash"},
        {FolderRole::junk, "junk", "Spam"},          {FolderRole::other, "other", "Folder"},
    };
    ASSERT_EQ(allFolderRoles.size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        // The position in the list must equal the enumerator's numeric value, so a role added in
        // the middle of one has to go to the same place in the other.
        EXPECT_EQ(static_cast<std::size_t>(allFolderRoles[i]), i);
        EXPECT_EQ(allFolderRoles[i], rows[i].r);
        EXPECT_EQ(rawValue(rows[i].r), rows[i].raw);
        EXPECT_EQ(title(rows[i].r), rows[i].title);
        EXPECT_EQ(fromRawValue<FolderRole>(rows[i].raw), rows[i].r);
        EXPECT_EQ(Json(rows[i].r), rows[i].raw);
        EXPECT_EQ(Json(rows[i].raw).get<FolderRole>(), rows[i].r);
    }
    for (const char* bad : {"Inbox", "INBOX", "spam", ""}) EXPECT_EQ(fromRawValue<FolderRole>(bad), std::nullopt);
    // The same bad string that gives nullopt from fromRawValue throws when it is read through
    // JSON.
    EXPECT_THROW(Json("Inbox").get<FolderRole>(), json::DecodeError);
}

TEST(MailCategory, RawValues) {
    EXPECT_EQ(rawValue(MailCategory::people), "people");
    EXPECT_EQ(rawValue(MailCategory::updates), "updates");
    EXPECT_EQ(fromRawValue<MailCategory>("updates"), MailCategory::updates);
    EXPECT_EQ(fromRawValue<MailCategory>("People"), std::nullopt);
    EXPECT_EQ(Json("people").get<MailCategory>(), MailCategory::people);
}

TEST(Folder, ResetStateAndEquality) {
    Folder f;
    EXPECT_EQ(f.uidValidity, 0u);
    EXPECT_EQ(f.highestUID, 0u);
    EXPECT_EQ(f.lowestUID, 0u);
    Folder g = f;
    g.lowestUID = 1;
    EXPECT_NE(f, g);
    // Three entries go in, but f is there twice and g differs from it only in lowestUID, so two
    // remain.
    EXPECT_EQ((std::unordered_set<Folder>{f, g, f}.size()), 2u);
}

TEST(MessageSummary, EveryFieldTakesPartInEquality) {
    MessageSummary a;
    a.id = 7;
    a.references = {"a@x"};
    MessageSummary b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<MessageSummary>()(a), std::hash<MessageSummary>()(b));
    b.hasBody = true;
    EXPECT_NE(a, b);
    // Starts again from a, so that hasBody no longer differs and unsubscribe alone must make the
    // values unequal.
    b = a;
    b.unsubscribe = "";
    EXPECT_NE(a, b);  // an empty List-Unsubscribe differs from none
}

// Rows are copies of one message only as the store settled it from their bytes; a row
// whose bytes are not known yet may still turn out one, which is never enough to show them
// as one message.
TEST(MessageSummary, CopiesAreWhatTheStoreSettledFromTheirBytes) {
    // Account, Message-ID and size are the same for all rows built here, so a case varies only
    // what it passes. In these cases a copyOf of 0 names no other row, and an empty digest stands
    // for bytes not known yet.
    auto row = [](std::int64_t id, std::int64_t folderID, std::int64_t copyOf, std::string digest) {
        MessageSummary m;
        m.id = id;
        m.accountID = "A";
        m.folderID = folderID;
        m.messageID = "m@x";
        m.size = 900;
        m.copyOf = copyOf;
        m.contentDigest = std::move(digest);
        return m;
    };
    struct Case {
        const char* name;
        MessageSummary a, b;
        // The three answers go from strict to loose: in every case below, copies implies mayBe,
        // and mayBe implies mayHold.
        bool copies, mayBe, mayHold;
    };
    // Equals the second row of the first case except for the account, so the account alone turns
    // all three answers to false.
    MessageSummary otherAccount = row(2, 2, 1, "d");
    otherAccount.accountID = "B";
    // With both digests empty, only the size, 901 against 900, can rule the pair out; with equal
    // sizes the same pair may be copies.
    MessageSummary otherSize = row(2, 2, 0, "");
    otherSize.size = 901;
    MessageSummary noMessageID = row(2, 2, 0, "");
    noMessageID.messageID = "";
    // Rows 2 and 3 both carry copyOf 1, so they are copies although neither names the other.
    // Digests "d" and "e" are both known and differ, which excludes even the loosest answer, while
    // "d" against an empty digest leaves it open.
    const Case cases[] = {
        {"the store took one for the other's copy", row(1, 1, 0, "d"), row(2, 2, 1, "d"), true, true, true},
        {"both copies of a third", row(2, 2, 1, "d"), row(3, 3, 1, "d"), true, true, true},
        {"the same row", row(1, 1, 0, "d"), row(1, 1, 0, "d"), true, true, true},
        {"the other's bytes not stored yet", row(1, 1, 0, "d"), row(2, 2, 0, ""), false, true, true},
        {"neither stored yet", row(1, 1, 0, ""), row(2, 2, 0, ""), false, true, true},
        {"other bytes", row(1, 1, 0, "d"), row(2, 2, 0, "e"), false, false, false},
        // Two rows of one folder are two messages on the server; a row that took a removed
        // one's place there (the folder read again) may hold its message.
        {"one folder", row(1, 1, 0, ""), row(2, 1, 0, ""), false, false, true},
        {"one folder, the same bytes", row(1, 1, 0, "d"), row(2, 1, 0, "d"), false, false, true},
        {"one folder, other bytes", row(1, 1, 0, "d"), row(2, 1, 0, "e"), false, false, false},
        {"another size", row(1, 1, 0, ""), otherSize, false, false, false},
        {"no Message-ID", noMessageID, row(1, 1, 0, ""), false, false, false},
        {"another account", row(1, 1, 0, "d"), otherAccount, false, false, false},
    };
    for (const Case& c : cases) {
        // Every relation is asked from both sides because it must be symmetric: in the first case
        // only the second row carries copyOf, so a check that looked at just one side's field
        // would fail in one direction.
        EXPECT_EQ(c.a.isCopyOf(c.b), c.copies) << c.name;
        EXPECT_EQ(c.b.isCopyOf(c.a), c.copies) << c.name;
        EXPECT_EQ(c.a.mayBeCopyOf(c.b), c.mayBe) << c.name;
        EXPECT_EQ(c.b.mayBeCopyOf(c.a), c.mayBe) << c.name;
        EXPECT_EQ(c.a.mayHoldMessageOf(c.b), c.mayHold) << c.name;
        EXPECT_EQ(c.b.mayHoldMessageOf(c.a), c.mayHold) << c.name;
    }
}

TEST(ThreadSummary, IdIsPlainConcatenation) {
    ThreadSummary t;
    t.accountID = "acc";
    // Bars within the key are not escaped, so an id cannot be taken apart by splitting at every
    // bar.
    t.threadKey = "key|with|bars";
    EXPECT_EQ(t.id(), "acc|key|with|bars");
    UpcomingItem u{"acc", "key|with|bars", MailEvent{}};
    // Both types must build the same id from the same account and key, so that an upcoming item
    // can be matched to its thread.
    EXPECT_EQ(u.id(), t.id());
}

TEST(ThreadSummary, SameIdDifferentCountsAreNotEqual) {
    ThreadSummary a;
    a.accountID = "a";
    a.threadKey = "k";
    a.unreadCount = 1;
    ThreadSummary b = a;
    b.unreadCount = 2;
    EXPECT_EQ(a.id(), b.id());
    EXPECT_NE(a, b);
    // Drops the changed count, leaving triage as the only difference for the next checks.
    b = a;
    b.triage = Triage{Triage::Label::fyi, "", 0, {}};
    EXPECT_NE(a, b);
    EXPECT_EQ((std::unordered_set<ThreadSummary>{a, b}.size()), 2u);
}

TEST(MailboxScope, CasesAndPayloadsDecideEquality) {
    // Leaving the account out, passing an empty one and passing "acc" are three different scopes;
    // an empty string does not mean that no account was given.
    const MailboxScope scopes[] = {
        MailboxScope::role(FolderRole::inbox),
        MailboxScope::role(FolderRole::inbox, "acc"),
        MailboxScope::role(FolderRole::inbox, ""),
        MailboxScope::role(FolderRole::sent),
        MailboxScope::folder(1),
        MailboxScope::folder(2),
        MailboxScope::flagged(),
        MailboxScope::flagged(""),
        MailboxScope::flagged("acc"),
        MailboxScope::snoozed(),
        MailboxScope::needsReply(),
    };
    std::unordered_set<MailboxScope> set;
    for (std::size_t i = 0; i < std::size(scopes); ++i) {
        set.insert(scopes[i]);
        // Compares every pair in both orders, 11 by 11, so each scope must equal itself and none
        // of the others.
        for (std::size_t k = 0; k < std::size(scopes); ++k)
            EXPECT_EQ(scopes[i] == scopes[k], i == k) << i << " vs " << k;
    }
    EXPECT_EQ(set.size(), std::size(scopes));
    // These two are built separately, so they show equality by content, where the loop found it
    // only between an element and itself.
    EXPECT_EQ(MailboxScope::role(FolderRole::junk, "a"), MailboxScope::role(FolderRole::junk, "a"));
    EXPECT_EQ(std::hash<MailboxScope>()(MailboxScope::flagged("a")),
              std::hash<MailboxScope>()(MailboxScope::flagged("a")));
}
