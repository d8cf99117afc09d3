// The disk under the store fills up while bodies download, or is full from the start:
// downloads pause with a sentence that says why, no message is blamed, and they go on once
// there is room again. A real full file system: a small tmpfs mounted for the test (as
// root; skipped where mounting is not allowed).
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../../support/Eventually.h"
#include "ChildProcess.h"
#include "CommandGate.h"
#include "ScriptedServer.h"
#include "VirtualClock.h"
#include "accounts/Keychain.h"
#include "model/Notifications.h"
#include "platform/NotificationCenter.h"
#include "store/Database.h"
#include "store/Store.h"
#include "sync/AccountSession.h"
#include "sync/StoragePause.h"
#include "sync/SyncRules.h"

namespace nimbra {
namespace {

using testing::ChildProcess;
using testing::CommandGate;
using testing::scriptedAccount;
using testing::scriptedImap;
using testing::VirtualClock;

constexpr const char* fullSentence =
    "The disk is full, so downloading mail is paused. It goes on by itself once there is room again.";

class FullDisk : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "mounting a small disk needs root";
        disk = std::filesystem::temp_directory_path() / ("tandor-full-disk-" + std::to_string(::getpid()));
        std::filesystem::create_directories(disk);
        // Large enough that a disk emptied of the ballast has room to go on (16 MiB).
        if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=24m,mode=0700") != 0) {
            const std::string why = std::strerror(errno);
            std::filesystem::remove(disk);
            GTEST_SKIP() << "cannot mount a tmpfs: " << why;
        }
        mounted = true;
    }
    void TearDown() override {
        if (session) session->stop();
        session.reset();
        store.reset();
        if (mounted) ::umount2(disk.c_str(), MNT_DETACH);
        std::error_code ec;
        std::filesystem::remove_all(disk, ec);
    }

    // Fills the disk with a ballast file until `left` bytes remain free.
    void fillLeaving(std::uintmax_t left) {
        const auto free = std::filesystem::space(disk).available;
        ASSERT_GT(free, left);
        std::ofstream out(disk / "ballast", std::ios::binary);
        const std::string block(64 * 1024, '\0');
        for (std::uintmax_t written = 0; written + left < free; written += block.size()) out.write(block.data(), block.size());
        out.flush();
    }

    std::filesystem::path disk;
    bool mounted = false;
    std::shared_ptr<Store> store;
    std::unique_ptr<AccountSession> session;
};

TEST_F(FullDisk, DownloadsPauseBlamingNoMessageAndGoOnWhenThereIsRoom) {
    const int messages = 40;  // bodies of 64 KB: 2.5 MiB in all
    ChildProcess server(scriptedImap("big-bodies", messages));
    store = std::make_shared<Store>(disk / "store");
    Keychain keychain = Keychain::inMemory();
    const Account account = scriptedAccount(*store, keychain, "full", server.port("PORT"));
    // Room for the headers and a few bodies, not for all of them.
    fillLeaving(640 * 1024);

    auto clock = std::make_shared<VirtualClock>();
    SessionOptions options;
    options.timeoutScale = 0.05;
    session = std::make_unique<AccountSession>(account, store, keychain, clock, options);
    session->start();

    Database database((disk / "store" / "nimbra.sqlite").string());
    auto count = [&](const char* sql) {
        std::int64_t n = -1;
        try {
            database.each(sql, {}, [&](const DBRow& row) { n = row.integer(0); });
        } catch (const DBError&) {
            // the disk is full for this reader's own files too: asked again
        }
        return n;
    };
    const char* withoutBody = "SELECT COUNT(*) FROM messages WHERE has_body = 0";
    const char* blamed = "SELECT COUNT(*) FROM messages WHERE body_failures > 0";

    ASSERT_TRUE(testing::eventually([&] { return session->state().kind == SyncState::Kind::paused; }))
        << session->state().message;
    EXPECT_EQ(session->state().message, fullSentence);
    // Attempts go on while the disk stays full: still paused, nobody blamed. Time moves on
    // until a cycle begins (with the loop's slow-cycle timer): the loop's own timer may
    // start only after it is parked. Each look then waits for that cycle to end, failed or
    // not, and the loop to rest again.
    for (int attempt = 0; attempt < 5; ++attempt) {
        clock->clearSleeps();
        ASSERT_TRUE(testing::eventually([&] {
            const auto sleeps = clock->sleeps();
            if (std::find(sleeps.begin(), sleeps.end(), syncrules::slowCycleDelay) != sleeps.end()) return true;
            clock->advance(600);
            return false;
        })) << "no cycle ran";
        ASSERT_TRUE(testing::eventually([&] { return session->loopWaiting(); }));
    }
    EXPECT_EQ(session->state(), SyncState::paused(fullSentence));
    EXPECT_GT(count(withoutBody), 0);
    EXPECT_EQ(count(blamed), 0);

    std::filesystem::remove(disk / "ballast");
    const bool resumed = testing::eventually([&] {
        if (session->state() == SyncState::idle() && count(withoutBody) == 0) return true;
        clock->advance(600);
        return false;
    });
    EXPECT_TRUE(resumed) << session->state().message << " / without body: " << count(withoutBody);
    EXPECT_EQ(count(blamed), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM messages"), messages);
}

// A write the disk has no room for reads as a full disk however the store makes it: a
// statement on its own, one in a transaction, a script. Only then does the account say
// the disk is full rather than "Database error: database or disk is full".
TEST_F(FullDisk, AWriteWithoutRoomReadsAsAFullDiskHoweverItIsMade) {
    Database database((disk / "writes.sqlite").string());
    database.exec("CREATE TABLE t (b BLOB)");
    fillLeaving(0);
    const std::string big(1 << 20, 'x');
    const std::pair<const char*, std::function<void()>> writes[] = {
        {"a statement on its own", [&] { database.run("INSERT INTO t VALUES (?)", {DBValue::blob(big)}); }},
        {"a statement in a transaction",
         [&] { database.transaction([&] { database.run("INSERT INTO t VALUES (?)", {DBValue::blob(big)}); }); }},
        {"a script", [&] { database.exec("INSERT INTO t VALUES (zeroblob(1048576))"); }},
    };
    for (const auto& [how, write] : writes) {
        try {
            write();
            ADD_FAILURE() << how << ": written on a full disk";
        } catch (const DBError& e) {
            EXPECT_TRUE(e.diskFull()) << how << ": " << e.what();
            const auto pause = StoragePause::of(e, false);
            EXPECT_EQ(pause ? pause->sentence : std::string(), fullSentence) << how;
        }
    }
}

// The disk of the whole data folder is full: before the account's first sync, or once it
// has synced everything, while new mail keeps arriving. Every attempt that cannot write
// says the disk is full, never a bare database error.
class WhollyFullDisk : public FullDisk, public ::testing::WithParamInterface<bool> {};

TEST_P(WhollyFullDisk, EveryAttemptSaysTheDiskIsFull) {
    const bool syncedFirst = GetParam();
    ChildProcess server(scriptedImap("growing", 20));  // a message more at every look
    std::atomic<int> attempts{0};  // a sign-in or a look at the inbox for each
    CommandGate gate(server.port("PORT"), [&](int, const std::string& line) {
        if (line.find(" LOGIN ") != std::string::npos || line.find(" SELECT ") != std::string::npos) ++attempts;
    });
    store = std::make_shared<Store>(disk / "store");
    Keychain keychain = Keychain::inMemory();
    const Account account = scriptedAccount(*store, keychain, "whole", gate.port());

    std::mutex mutex;
    std::vector<SyncState> shown;  // every state the account changed to once the disk was full
    bool full = false;
    ObserverRegistration observer(NotificationCenter::defaultCenter(), std::string(nimbraSyncStatusChanged),
                                  [&](const Notification& n) {
                                      if (n.object != account.id || !session) return;
                                      std::lock_guard lock(mutex);
                                      if (full) shown.push_back(session->state());
                                  });
    auto clock = std::make_shared<VirtualClock>();
    SessionOptions options;
    options.timeoutScale = 0.05;
    session = std::make_unique<AccountSession>(account, store, keychain, clock, options);
    auto fill = [&] {
        fillLeaving(0);
        std::lock_guard lock(mutex);
        full = true;
    };
    if (!syncedFirst) fill();
    session->start();
    if (syncedFirst) {
        Database database((disk / "store" / "nimbra.sqlite").string());
        ASSERT_TRUE(testing::eventually([&] {
            std::int64_t withBody = 0;
            database.each("SELECT COUNT(*) FROM messages WHERE has_body = 1", {},
                          [&](const DBRow& row) { withBody = row.integer(0); });
            return session->state() == SyncState::idle() && withBody >= 20 && !session->olderMailRunning();
        }));
        fill();
    }
    const int before = attempts.load();
    // Attempt after attempt: the fault showed at every other one.
    ASSERT_TRUE(testing::eventually([&] {
        if (attempts.load() >= before + 12) return true;
        clock->advance(600);
        return false;
    }));
    session->stop();
    std::lock_guard lock(mutex);
    EXPECT_NE(std::find(shown.begin(), shown.end(), SyncState::paused(fullSentence)), shown.end());
    for (const SyncState& s : shown) {
        if (s.kind == SyncState::Kind::syncing || s.kind == SyncState::Kind::idle) continue;
        EXPECT_EQ(s, SyncState::paused(fullSentence)) << s.message;
    }
}

INSTANTIATE_TEST_SUITE_P(When, WhollyFullDisk, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "OnceSynced" : "BeforeTheFirstSync";
                         });

}  // namespace
}  // namespace nimbra
