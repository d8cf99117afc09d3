// Drafts being written: kept across a reopening of the store with their files, written
// again without touching the files, and gone with their account.
#include <gtest/gtest.h>

#include "StoreFixture.h"

namespace nimbra {
namespace {

using testing::PostCounter;
using testing::StoreTest;
using testing::account;

class StoreDrafts : public StoreTest {};

SavedDraft draft(const std::string& id, const std::string& accountID, const std::string& content,
                 std::vector<OutgoingAttachment> files = {}) {
    return SavedDraft{id, accountID, content, std::move(files)};
}

TEST_F(StoreDrafts, KeptAcrossReopeningWithTheirFiles) {
    const OutgoingAttachment pdf("plan.pdf", "application/pdf", std::string("%PDF\0\x01\xff", 7));
    const OutgoingAttachment empty("empty.txt", "text/plain", "");
    PostCounter changes(nimbraStoreChanged);
    store->saveDraft(draft("D1", "A", "first text", {pdf, empty}), true);
    clock->advance(5);
    store->saveDraft(draft("D2", "A", "{\"to\":\"bo@example.com\"}"), true);
    EXPECT_EQ(changes.count(), 0);  // the application's own state: nothing to reload

    open();
    const auto saved = store->savedDrafts();
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[0], draft("D1", "A", "first text", {pdf, empty}));
    EXPECT_EQ(saved[1], draft("D2", "A", "{\"to\":\"bo@example.com\"}"));
}

TEST_F(StoreDrafts, TextIsReplacedAndFilesOnlyWhenGiven) {
    const OutgoingAttachment pdf("plan.pdf", "application/pdf", "PDF");
    const OutgoingAttachment photo("photo.jpg", "image/jpeg", "JPG");
    store->saveDraft(draft("D1", "A", "one", {pdf}), true);
    store->saveDraft(draft("D1", "A", "two"), false);  // typing: the files stay
    EXPECT_EQ(store->savedDrafts(), std::vector<SavedDraft>{draft("D1", "A", "two", {pdf})});
    store->saveDraft(draft("D1", "A", "three", {photo}), true);
    EXPECT_EQ(store->savedDrafts(), std::vector<SavedDraft>{draft("D1", "A", "three", {photo})});
    store->saveDraft(draft("D1", "A", "four"), true);  // the last file removed
    EXPECT_EQ(store->savedDrafts(), std::vector<SavedDraft>{draft("D1", "A", "four")});

    store->deleteDraft("D1");
    store->deleteDraft("D1");  // already gone
    EXPECT_TRUE(store->savedDrafts().empty());
}

// What the user wrote is not downloaded mail: removing the account keeps its drafts, files
// and all, for the app to give them another sender.
TEST_F(StoreDrafts, RemovingTheAccountKeepsItsDrafts) {
    store->save(account("B", "other@example.com"));
    const SavedDraft mine = draft("D1", "A", "mine", {OutgoingAttachment("a.txt", "text/plain", "a")});
    const SavedDraft theirs = draft("D2", "B", "theirs", {OutgoingAttachment("b.txt", "text/plain", "b")});
    store->saveDraft(mine, true);
    store->saveDraft(theirs, true);
    store->deleteAccount("A");
    EXPECT_EQ(store->savedDrafts(), (std::vector<SavedDraft>{mine, theirs}));
}

}  // namespace
}  // namespace nimbra
