// A server that gives a mailbox a new UIDVALIDITY at every SELECT, or announces a new one
// in every FETCH: the mail it names can never be kept. The account says so instead of
// reading idle with an empty inbox, stops fetching that mailbox cycle after cycle, looks
// again later, and syncs it once the numbering holds still.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <ostream>
#include <string>

#include "../../support/Eventually.h"
#include "ChildProcess.h"
#include "CommandGate.h"
#include "ScriptedServer.h"
#include "VirtualClock.h"
#include "accounts/Keychain.h"
#include "store/Store.h"
#include "sync/AccountSession.h"
#include "sync/RenumberWatch.h"

namespace nimbra {
namespace {

constexpr const char* inboxSentence =
    "The Inbox cannot be kept in sync: the mail server gives its messages new numbers each time they are read. "
    "Tandor tries again every hour.";

struct Case {
    const char* shape;
    bool calmsDown;  // the server stops renumbering on SIGUSR1
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.shape; }

class UnstableNumbering : public testing::WithScriptedSession<::testing::TestWithParam<Case>> {
protected:
    // Kicks the loop until `done` holds, one completed cycle at a time, without moving time on.
    template <typename Done>
    bool cyclesUntil(Done done) {
        return testing::eventually([&] {
            if (done()) return true;
            const auto before = session->completedCycles();
            session->kick();
            testing::eventually([&] { return session->completedCycles() > before; });
            return false;
        });
    }
};

TEST_P(UnstableNumbering, TheAccountSaysSoAndStopsFetchingUntilTheNumberingHolds) {
    const Case& c = GetParam();
    const int messages = 20;
    testing::ChildProcess server(testing::scriptedImap(c.shape, messages));
    std::atomic<int> fetches{0};
    testing::CommandGate gate(server.port("PORT"), [&](int, const std::string& line) {
        if (line.find(" FETCH ") != std::string::npos) ++fetches;
    });
    store = std::make_shared<Store>(dir);
    Keychain keychain = Keychain::inMemory();
    const Account account = testing::scriptedAccount(*store, keychain, "unstable", gate.port());

    auto clock = std::make_shared<testing::VirtualClock>();
    SessionOptions options;
    options.timeoutScale = 0.05;
    session = std::make_unique<AccountSession>(account, store, keychain, clock, options);
    session->start();

    const SyncState unstable = SyncState::paused(inboxSentence);
    ASSERT_TRUE(cyclesUntil([&] { return session->state() == unstable; })) << session->state().message;

    // Cycle after cycle within the hour: the mailbox is not fetched again, and the account
    // keeps saying why.
    const int fetchesThen = fetches.load();
    const auto cyclesThen = session->completedCycles();
    ASSERT_TRUE(cyclesUntil([&] { return session->completedCycles() >= cyclesThen + 10; }));
    EXPECT_EQ(fetches.load(), fetchesThen);
    EXPECT_EQ(session->state(), unstable);

    if (!c.calmsDown) {
        // An hour on it is read once more, and found renumbering still.
        clock->advance(RenumberWatch::lookAgainAfter + 1);
        const auto before = session->completedCycles();
        ASSERT_TRUE(cyclesUntil([&] { return session->completedCycles() >= before + 3; }));
        EXPECT_EQ(session->state(), unstable);
        EXPECT_LE(fetches.load(), fetchesThen + 2) << "more than one attempt in the hour";
        return;
    }
    // The server holds still (once it has taken in the signal): at the next look, an hour
    // on, the inbox is synced and the account is idle.
    server.signal(SIGUSR1);
    auto rows = [&] {
        const auto inbox = store->folder(account.id, FolderRole::inbox);
        return inbox ? store->knownUIDs(inbox->id, 0).size() : 0u;
    };
    EXPECT_TRUE(cyclesUntil([&] {
        if (session->state() == SyncState::idle() && rows() == static_cast<std::size_t>(messages)) return true;
        clock->advance(RenumberWatch::lookAgainAfter + 1);
        return false;
    })) << session->state().message << " / " << rows() << " rows";
}

INSTANTIATE_TEST_SUITE_P(Shapes, UnstableNumbering,
                         ::testing::Values(Case{"renumber-until-calm", true}, Case{"renumber-every-fetch", false}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             std::string name = info.param.shape;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

}  // namespace
}  // namespace nimbra
