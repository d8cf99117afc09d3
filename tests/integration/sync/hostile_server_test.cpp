// The sync engine against a scripted IMAP server that misbehaves in one way per case. A
// reply past one of a command's bounds ends with the connection closed and the bound named
// in the sync state; a message whose header the server cannot deliver holds up none of the
// others; a message nobody asked for never becomes a row, and a row the server no longer
// has goes; a mailbox renumbered in the middle of a session starts over; a listing that
// names the inbox twice, or a folder the server will not open, still lets the account
// settle, with one inbox; an honest server too slow for whole batches gets every message
// down in the end, none of them blamed for a batch that timed out.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include "../../support/Eventually.h"
#include "ChildProcess.h"
#include "ScriptedServer.h"
#include "VirtualClock.h"
#include "accounts/Keychain.h"
#include "store/Database.h"
#include "store/Store.h"
#include "sync/AccountSession.h"

namespace nimbra {
namespace {

using testing::ChildProcess;
using testing::scriptedAccount;
using testing::scriptedImap;
using testing::VirtualClock;

struct Case {
    const char* shape;
    int messages;                       // in the server's mailbox
    std::set<std::uint32_t> seeded;     // rows stored before the session starts (UIDVALIDITY 1)
    const char* refusedWith;            // the sync state's message once the reply is refused
    std::set<std::uint32_t> stored;     // otherwise: the rows once a cycle has completed
    const char* keptFailure = nullptr;  // "failures error" kept for UID 25
    // Shapes of the listing: the folders stored once the account has settled, older-mail
    // download included.
    std::vector<std::string> folders = {};
    // Every body is stored in the end, and no message has a failure counted against it.
    bool everyBodyBlamingNone = false;
    double timeoutScale = 0.05;  // a fetch's 180 s become 9 s
};

// Test names and failure messages show the shape, not the bytes of the case.
void PrintTo(const Case& c, std::ostream* out) { *out << c.shape; }

std::set<std::uint32_t> range(std::uint32_t first, std::uint32_t last, std::set<std::uint32_t> except = {}) {
    std::set<std::uint32_t> out;
    for (std::uint32_t uid = first; uid <= last; ++uid)
        if (!except.count(uid)) out.insert(uid);
    return out;
}

IMAPFetched record(std::uint32_t uid) {
    IMAPFetched f;
    f.sequence = uid;
    f.uid = uid;
    f.flags = std::vector<std::string>{};
    f.header = "From: Old <old@example.com>\r\nSubject: Stored " + std::to_string(uid) +
               "\r\nMessage-ID: <old" + std::to_string(uid) + "@example.com>\r\n\r\n";
    return f;
}

using HostileServer = testing::WithScriptedSession<::testing::TestWithParam<Case>>;

TEST_P(HostileServer, EachMisbehaviourIsBoundedAndLosesNoOtherMail) {
    const Case& c = GetParam();
    ChildProcess server(scriptedImap(c.shape, c.messages));
    store = std::make_shared<Store>(dir);
    Keychain keychain = Keychain::inMemory();
    const Account account = scriptedAccount(*store, keychain, "hostile", server.port("PORT"));
    if (!c.seeded.empty()) {
        const Folder inbox = store->syncFolders(account.id, {{"INBOX", "INBOX", FolderRole::inbox}}).front();
        store->updateFolder(inbox.id, 1, static_cast<std::uint32_t>(c.messages), 1);
        std::vector<IMAPFetched> rows;
        for (std::uint32_t uid : c.seeded) rows.push_back(record(uid));
        store->storeHeaders(*store->folder(inbox.id), rows);
    }

    auto clock = std::make_shared<VirtualClock>();
    SessionOptions options;
    options.timeoutScale = c.timeoutScale;
    session = std::make_unique<AccountSession>(account, store, keychain, clock, options);
    session->start();

    auto inbox = [&] { return store->folder(account.id, FolderRole::inbox); };
    auto rows = [&] {
        const auto folder = inbox();
        return folder ? store->knownUIDs(folder->id, 0) : std::set<std::uint32_t>{};
    };
    auto refused = [&] {
        const SyncState state = session->state();
        return state.kind == SyncState::Kind::offline && state.message.find(c.refusedWith) != std::string::npos;
    };
    // Under the first UIDVALIDITY a row is always one of the mailbox's messages then (or
    // one the test stored).
    auto consistent = [&] {
        const auto folder = inbox();
        if (!folder || folder->uidValidity != 1) return true;
        for (std::uint32_t uid : rows())
            if (uid > static_cast<std::uint32_t>(c.messages) && !c.seeded.count(uid)) return false;
        return true;
    };
    // The first attempt ends, one way or the other, before time moves on.
    ASSERT_TRUE(testing::eventually(
        [&] { return session->completedCycles() > 0 || session->state().kind == SyncState::Kind::offline; }));
    EXPECT_TRUE(consistent());
    if (*c.refusedWith) {
        EXPECT_TRUE(refused()) << session->state().message;
        return;
    }
    Database database((dir / "nimbra.sqlite").string());
    auto count = [&](const char* sql) {
        std::int64_t n = 0;
        database.each(sql, {}, [&](const DBRow& row) { n = row.integer(0); });
        return n;
    };
    // Every failed attempt waits before the next one; virtual time lets them go on at once.
    bool alwaysConsistent = true;
    const bool settled = testing::eventually([&] {
        if (session->state() == SyncState::idle() && rows() == c.stored &&
            (c.folders.empty() || (session->completedCycles() > 0 && !session->olderMailPending())) &&
            (!c.everyBodyBlamingNone || count("SELECT COUNT(*) FROM messages WHERE has_body = 0") == 0))
            return true;
        clock->advance(600);
        alwaysConsistent = alwaysConsistent && consistent();
        return false;
    });
    EXPECT_TRUE(settled) << session->state().message << " / " << rows().size() << " rows";
    EXPECT_TRUE(alwaysConsistent) << "a row of another numbering was stored under UIDVALIDITY 1";
    if (c.everyBodyBlamingNone) {
        EXPECT_EQ(count("SELECT COUNT(*) FROM messages WHERE body_failures > 0"), 0);
        EXPECT_EQ(count("SELECT COUNT(*) FROM header_failures"), 0);
    }
    if (!c.folders.empty()) {
        std::vector<std::string> paths;
        for (const Folder& f : store->folders(account.id)) paths.push_back(f.path);
        std::sort(paths.begin(), paths.end());
        EXPECT_EQ(paths, c.folders);
    }
    if (c.keptFailure) {
        session->stop();
        std::string kept;
        Database((dir / "nimbra.sqlite").string())
            .each("SELECT failures || ' ' || error FROM header_failures WHERE uid = 25", {},
                  [&](const DBRow& row) { kept = row.text(0); });
        EXPECT_EQ(kept, c.keptFailure);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, HostileServer,
    ::testing::Values(
        // Replies past a bound: the command fails and the connection closes.
        Case{"empty-literals", 3, {}, "more than 1000 literals", {}},
        Case{"unasked-flags", 3, {}, "of data nobody asked for", {}},
        Case{"unasked-bodies", 3, {}, "of data nobody asked for", {}},
        Case{"empty-lists", 3, {}, "more than 262144 items", {}},
        Case{"trickle", 3, {}, "did not answer in time", {}},
        // One message the server cannot deliver: all the others are stored.
        Case{"cut-at-25", 50, {}, "", range(1, 50, {25}), "3 The mail server closed the connection."},
        // What nobody asked for is not stored; a stored row above the server's highest UID goes.
        Case{"unasked-row", 3, {}, "", range(1, 3)},
        Case{"honest", 3, {1, 2, 3, 77}, "", range(1, 3)},
        // Renumbered during the session: nothing of the new numbering under the old UIDVALIDITY.
        Case{"renumber", 3, {}, "", range(101, 103)},
        // The listing: the same inbox named twice is one folder; a folder that cannot be
        // opened holds up nothing.
        Case{"two-inboxes", 3, {}, "", range(1, 3), nullptr, {"INBOX"}},
        Case{"refused-folder", 3, {}, "", range(1, 3), nullptr, {"INBOX", "Locked"}},
        // Honest but slow: fetches of 1.8 s and bodies of 3 s time out for whole batches,
        // never for one message alone.
        Case{"slow", 80, {}, "", range(1, 80), nullptr, {}, true, 0.01}),
    [](const ::testing::TestParamInfo<Case>& info) {
        std::string name = info.param.shape;
        std::replace(name.begin(), name.end(), '-', '_');
        return name + (info.param.seeded.empty() ? "" : "_with_stale_row");
    });

}  // namespace
}  // namespace nimbra
