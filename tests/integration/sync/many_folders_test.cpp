// An account of 50,000 folders with names of 171 bytes, a listing of some 9 MB: every folder
// is listed and reached by the first cycle, and the account settles, the older-mail download
// and the bodies of the thousand folders with mail included. Work that grows with the
// number of folders for each folder it serves would take hours here.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "../../support/Eventually.h"
#include "ChildProcess.h"
#include "ScriptedServer.h"
#include "accounts/Keychain.h"
#include "store/Database.h"
#include "store/Store.h"
#include "sync/AccountSession.h"

namespace nimbra {
namespace {

using testing::ChildProcess;
using testing::scriptedAccount;
using testing::scriptedImap;

TEST(ManyFolders, EveryFolderIsReachedAndTheAccountSettles) {
    constexpr int folders = 50'000;
    const auto dir = std::filesystem::temp_directory_path() / ("tandor-many-folders-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    ChildProcess server(scriptedImap("many-folders", folders));
    auto store = std::make_shared<Store>(dir);
    Keychain keychain = Keychain::inMemory();
    const Account account = scriptedAccount(*store, keychain, "many", server.port("PORT"));

    // The system clock: a settled account sleeps a minute before its next cycle, time
    // enough to see it settled.
    auto session = std::make_unique<AccountSession>(account, store, keychain, Clock::system(), SessionOptions{});
    session->start();
    auto settled = [&] {
        return session->completedCycles() > 0 && session->state() == SyncState::idle() && !session->olderMailRunning() &&
               !session->olderMailPending();
    };
    // Some 100,000 commands to a server written in Python: far longer than other tests wait.
    const bool done = testing::eventually(settled, std::chrono::minutes(12));
    const SyncState state = session->state();
    session->stop();
    session.reset();
    EXPECT_TRUE(done) << state.message;

    Database database((dir / "nimbra.sqlite").string());
    auto count = [&](const char* sql) {
        std::int64_t n = 0;
        database.each(sql, {}, [&](const DBRow& row) { n = row.integer(0); });
        return n;
    };
    EXPECT_EQ(count("SELECT COUNT(*) FROM folders"), folders + 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM folders WHERE uid_validity = 0"), 0) << "folders never reached";
    EXPECT_EQ(count("SELECT COUNT(*) FROM messages"), 2 * (1 + folders / 50));
    EXPECT_EQ(count("SELECT COUNT(*) FROM messages WHERE has_body = 0"), 0);
    store.reset();
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace nimbra
