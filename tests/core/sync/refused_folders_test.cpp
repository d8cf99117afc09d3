// What the account remembers of a server's refusal to create a folder: the refusal holds
// for the same folder list for a day, in the store, so neither a restart nor another
// listing asks again; a changed list or a day later the server is asked again.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "VirtualClock.h"
#include "store/Store.h"
#include "sync/RefusedFolders.h"

using namespace nimbra;

namespace {

// Exercises the memory of refused folder creations against a real store in a temporary directory,
// with time moved by hand. Each call to refusals() builds a new object over the same store and
// clock, so a refusal is read back through a different object from the one that recorded it, as
// after a restart. SetUp needs the clock already made, since the store is given it too.
class RefusedFoldersTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() / ("tandor-refused-" + std::to_string(getpid()) + "-" +
                                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        store = std::make_shared<Store>(dir, clock);
    }
    void TearDown() override {
        // The store is let go before its directory is deleted from under it.
        store.reset();
        std::filesystem::remove_all(dir);
    }
    RefusedFolders refusals() const { return RefusedFolders(store, "acct-1", clock); }

    std::shared_ptr<nimbra::testing::VirtualClock> clock = std::make_shared<nimbra::testing::VirtualClock>();
    std::filesystem::path dir;
    std::shared_ptr<Store> store;
};

const std::vector<std::string> listed{"INBOX", "INBOX.Projects"};
const std::string overQuota = "The mail server refused to create the Archive folder: Over quota";

}  // namespace

TEST_F(RefusedFoldersTest, ARefusalHoldsForTheSameFolderListForADay) {
    refusals().refused("Archive", listed, overQuota);
    const struct Case {
        const char* when;
        // Seconds since the refusal was recorded, not since the row before; rows must stay in
        // ascending order, because the clock is only moved forward.
        double later;
        std::vector<std::string> folders;
        const char* name;
        bool stillRefused;
    } cases[] = {
        {"at once, as a new session reads it", 0, listed, "Archive", true},
        {"the same list in another order", 60, {"INBOX.Projects", "INBOX"}, "Archive", true},
        {"another folder", 60, listed, "Trash", false},
        {"a folder was added", 60, {"INBOX", "INBOX.Projects", "INBOX.Receipts"}, "Archive", false},
        {"a folder went away", 60, {"INBOX"}, "Archive", false},
        {"nearly a day later", RefusedFolders::askAgainAfter - 1, listed, "Archive", true},
        {"a day later", RefusedFolders::askAgainAfter, listed, "Archive", false},
    };
    double elapsed = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.when);
        // Moves by the difference between rows: 0, then 60, then 0 for the other rows at 60, then
        // askAgainAfter - 61, and finally 1.
        clock->advance(c.later - elapsed);
        elapsed = c.later;
        const auto refusal = refusals().refusal(c.name, c.folders);
        EXPECT_EQ(refusal.has_value(), c.stillRefused);
        if (c.stillRefused) {
            EXPECT_EQ(*refusal, overQuota);
        }
    }
    // The clock now stands at askAgainAfter, where refusal() has just returned nothing for the
    // same folder.
    EXPECT_EQ(refusals().lastReason("Archive"), overQuota) << "an old refusal still explains a missing folder";
    EXPECT_FALSE(refusals().lastReason("Sent"));
}

TEST_F(RefusedFoldersTest, AnUnreadableMemoryAsksTheServerAgain) {
    // Text that is not JSON, an array at the top, an entry that is a number, and an entry whose
    // time is a string.
    for (const char* stored : {"not json", "[]", R"({"Archive": 7})", R"({"Archive": {"at": "noon"}})"}) {
        SCOPED_TRACE(stored);
        // Overwrites the valid refusal the previous round left, so each round starts from
        // unreadable text.
        store->setSetting(RefusedFolders::settingKey("acct-1"), stored);
        EXPECT_FALSE(refusals().refusal("Archive", listed));
        refusals().refused("Archive", listed, overQuota);
        EXPECT_EQ(refusals().refusal("Archive", listed), overQuota) << "a new refusal replaces what could not be read";
    }
}
