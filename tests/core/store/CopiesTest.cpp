#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "StoreFixture.h"
#include "model/Notifications.h"
#include "platform/Crypto.h"

namespace nimbra {
namespace {

using testing::Mail;
using testing::PostCounter;
using testing::StoreTest;

class StoreCopies : public StoreTest {
protected:
    static std::string raw(const std::string& messageID, const std::string& words) {
        return "From: ann@example.com\r\nMessage-ID: <" + messageID + ">\r\nSubject: Minutes\r\n\r\n" + words + "\r\n";
    }
    // As a store written before bodies carried their digest: the bodies and their files are
    // there, nothing says which rows are copies.
    void forgetDigests() {
        store.reset();
        shell("UPDATE messages SET raw_digest = NULL, copy_of = NULL");
        open();
    }
    // The background's walk over the bodies stored without a digest, a few rows at a time.
    void digestAll(std::int64_t batch) {
        std::optional<std::int64_t> below = std::numeric_limits<std::int64_t>::max();
        while ((below = store->digestStoredBodies(*below, batch))) {
        }
    }
};

// Bodies stored without their digest get it from their files in the background, not while
// the store opens: until then each row is a message of its own, as the lists and the
// conversation agree; then copies are one message, a message that only shares their
// Message-ID and size stays apart, and a body whose file is gone is fetched again.
TEST_F(StoreCopies, BodiesStoredWithoutADigestGetItInTheBackground) {
    const std::string id = "minutes@x";
    auto at = [&](double seconds) { return Mail{.messageID = id, .date = start + seconds, .size = 4000}; };
    const auto inboxCopy = insert(FolderRole::inbox, 1, at(0));
    const auto archived = insert(FolderRole::archive, 1, at(1));
    const auto filed = insert(FolderRole::all, 1, at(2));
    const auto draft = insert(FolderRole::other, 1, at(3));  // another text of the same size
    const auto lost = insert(FolderRole::other, 2, {.messageID = "lost@x", .references = "<minutes@x>", .date = start + 4});
    const auto headerOnly =
        insert(FolderRole::archive, 2, {.messageID = "late@x", .references = "<minutes@x>", .date = start + 5});
    for (const auto& m : {inboxCopy, archived, filed}) store->saveBody(m.id, raw(id, "Agreed: ship it."));
    store->saveBody(draft.id, raw(id, "Agreed: stop it."));
    store->saveBody(lost.id, raw("lost@x", "Lost."));
    forgetDigests();
    std::filesystem::remove(store->rawURL("A", lost.folderID, lost.uid));

    const std::vector<std::int64_t> everyRow{inboxCopy.id, archived.id, filed.id, draft.id, lost.id, headerOnly.id};
    EXPECT_EQ(shell("SELECT COUNT(*) FROM messages WHERE raw_digest IS NOT NULL"), "0") << "digested while opening";
    EXPECT_EQ(cards(id), everyRow);
    EXPECT_EQ(counted(id), 6);

    PostCounter changes(nimbraStoreChanged);
    digestAll(2);
    EXPECT_GT(changes.count(), 0) << "the window is not told its counts changed";
    EXPECT_EQ(cards(id), (std::vector<std::int64_t>{inboxCopy.id, draft.id, lost.id, headerOnly.id}));
    EXPECT_EQ(counted(id), 4);
    const auto archive = store->threads(MailboxScope::role(FolderRole::archive), std::nullopt, 10);
    ASSERT_EQ(archive.size(), 1u);
    EXPECT_EQ(archive[0].messageCount, 2) << "the archived and the filed copy, and the header without a body";

    const auto nowLost = store->messages({lost.id});
    ASSERT_EQ(nowLost.size(), 1u);
    EXPECT_FALSE(nowLost[0].hasBody);
    const auto offered = store->messagesNeedingBody(lost.folderID, 10, 1'000'000, std::nullopt);
    ASSERT_EQ(offered.size(), 1u);
    EXPECT_EQ(offered[0].id, lost.id);
    EXPECT_FALSE(offered[0].cachedPath);
    for (const auto& [m, words] : {std::pair{inboxCopy, "Agreed: ship it."}, {archived, "Agreed: ship it."},
                                   {draft, "Agreed: stop it."}})
        EXPECT_EQ(store->rawMessage(m), raw(id, words));

    changes.take();
    EXPECT_FALSE(store->digestStoredBodies(std::numeric_limits<std::int64_t>::max(), 200)) << "done once";
    EXPECT_EQ(changes.count(), 0);
}

// The background reads a file without holding the store: a body saved for the row while
// the read is under way brings its own digest, and the older read lands on nothing. The
// file is a pipe here, so the read waits until the test has saved the newer body.
TEST_F(StoreCopies, ADigestReadBeforeANewerBodyLandsOnNothing) {
    const std::string id = "report@x";
    const auto inboxCopy = insert(FolderRole::inbox, 1, {.messageID = id});
    const auto archived = insert(FolderRole::archive, 1, {.messageID = id});
    store->saveBody(inboxCopy.id, raw(id, "First draft."));
    store->saveBody(archived.id, raw(id, "First draft."));
    forgetDigests();
    store->saveBody(archived.id, raw(id, "Final text."));  // the archived copy already has its own

    const auto path = store->rawURL("A", inboxCopy.folderID, inboxCopy.uid);
    std::filesystem::remove(path);
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    auto digesting = std::async(std::launch::async, [&] {
        return store->digestStoredBodies(std::numeric_limits<std::int64_t>::max(), 10);
    });
    const int pipe = ::open(path.c_str(), O_WRONLY);  // returns once the background reads
    ASSERT_GE(pipe, 0);
    store->saveBody(inboxCopy.id, raw(id, "Final text."));
    const std::string old = raw(id, "First draft.");
    ASSERT_EQ(::write(pipe, old.data(), old.size()), static_cast<ssize_t>(old.size()));
    ::close(pipe);
    EXPECT_EQ(digesting.get(), inboxCopy.id);

    EXPECT_EQ(store->messages({inboxCopy.id})[0].contentDigest, crypto::sha256Hex(raw(id, "Final text.")));
    EXPECT_EQ(cards(id), std::vector<std::int64_t>{inboxCopy.id});
    EXPECT_EQ(counted(id), 1);
}

// A body indexed from the file a save left behind (the save stopped before its index)
// takes its digest from that file, and with it its copies.
TEST_F(StoreCopies, ABodyIndexedFromItsFileIsTakenForItsCopies) {
    const std::string id = "memo@x";
    const auto inboxCopy = insert(FolderRole::inbox, 1, {.messageID = id});
    const auto archived = insert(FolderRole::archive, 1, {.messageID = id});
    store->saveBody(inboxCopy.id, raw(id, "Memo."));
    const auto left = store->rawURL("A", archived.folderID, archived.uid);
    std::filesystem::create_directories(left.parent_path());
    std::filesystem::copy_file(store->rawURL("A", inboxCopy.folderID, inboxCopy.uid), left);
    EXPECT_EQ(counted(id), 2);
    store->applyIndex(archived.id, Store::indexInfo(raw(id, "Memo.")));
    EXPECT_EQ(cards(id), std::vector<std::int64_t>{inboxCopy.id});
    EXPECT_EQ(counted(id), 1);
}

}  // namespace
}  // namespace nimbra
