// Push against a scripted server that misbehaves at IDLE, on virtual time: a size repeated
// at every IDLE is no news and the account stays quiet; a server with news at every IDLE
// wakes the sync loop at a bounded rate; an IDLE the server never accepts, or never ends
// after DONE, does not count as push, and its connection is not used again.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../../support/Eventually.h"
#include "ChildProcess.h"
#include "ScriptedServer.h"
#include "VirtualClock.h"
#include "accounts/Keychain.h"
#include "store/Store.h"
#include "sync/AccountSession.h"
#include "sync/SyncRules.h"

namespace nimbra {
namespace {

using testing::ChildProcess;
using testing::eventually;
using testing::scriptedAccount;
using testing::scriptedImap;
using testing::VirtualClock;

// One line of the server's log: the connection it came on and what the client sent.
struct Line {
    int connection = 0;
    std::string text;
};

class IdleServer : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("tandor-idle-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override {
        if (session) session->stop();
        session.reset();
        store.reset();
        server.reset();
        std::filesystem::remove_all(dir);
    }

    // Starts the server of this shape and a session signed in to it.
    void start(const std::string& shape, SessionOptions options = {}) {
        auto command = scriptedImap(shape, 4);
        command.push_back("--log=" + (dir / "commands.log").string());
        server = std::make_unique<ChildProcess>(command);
        store = std::make_shared<Store>(dir / "store");
        const Account account = scriptedAccount(*store, keychain, "idle", server->port("PORT"));
        session = std::make_unique<AccountSession>(account, store, keychain, clock, options);
        session->start();
    }
    std::vector<Line> lines() const {
        std::vector<Line> out;
        std::ifstream in(dir / "commands.log");
        std::string text;
        while (std::getline(in, text)) {
            const auto space = text.find(' ');
            out.push_back({std::stoi(text.substr(0, space)), text.substr(space + 1)});
        }
        return out;
    }
    std::size_t count(const std::string& text) const {
        const auto all = lines();
        return static_cast<std::size_t>(std::count_if(all.begin(), all.end(), [&](const Line& l) { return l.text == text; }));
    }

    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    std::filesystem::path dir;
    Keychain keychain = Keychain::inMemory();
    std::unique_ptr<ChildProcess> server;
    std::shared_ptr<Store> store;
    std::unique_ptr<AccountSession> session;
};

// Every IDLE is answered at once with the size the inbox already has. That is no news: the
// IDLE goes on, the loop sleeps its long push sleep, and over ten virtual minutes the
// account sends fewer than 30 commands a minute.
TEST_F(IdleServer, ASizeRepeatedAtEveryIdleKeepsTheAccountQuiet) {
    start("exists-at-idle");
    ASSERT_TRUE(eventually([&] { return session->completedCycles() > 0 && session->pushActive(); }));
    ASSERT_TRUE(eventually([&] { return count("IDLE") >= 1 && session->loopWaiting(); }));
    const std::size_t before = lines().size();
    constexpr int minutes = 10;
    for (double passed = 0; passed < minutes * 60; passed += syncrules::sleepWithPush) {
        clock->clearSleeps();
        clock->advance(syncrules::sleepWithPush);
        // Settled: the loop's cycle has run and it sleeps again.
        ASSERT_TRUE(eventually([&] {
            return clock->waitForSleep(syncrules::sleepWithPush, std::chrono::milliseconds(0)) && session->loopWaiting();
        }));
    }
    const std::size_t sent = lines().size() - before;
    EXPECT_LT(sent, 30u * minutes) << sent << " commands in " << minutes << " minutes";
    EXPECT_EQ(count("IDLE"), 1u) << "the IDLE was ended although nothing changed";
    EXPECT_TRUE(session->pushActive());
}

// A message arrives at every IDLE: real news, every time. Push wakes the loop for it,
// but IDLEs begin at most once every ten virtual seconds, so neither push nor the loop
// runs faster than that whatever the server does.
TEST_F(IdleServer, NewsAtEveryIdleWakesTheLoopAtABoundedRate) {
    start("growing-at-idle");
    ASSERT_TRUE(eventually([&] { return session->completedCycles() > 0 && count("IDLE") >= 1; }));
    const std::size_t idlesBefore = count("IDLE");
    const auto cyclesBefore = session->completedCycles();
    constexpr int steps = 6;
    for (int step = 0; step < steps; ++step) {
        const std::size_t idles = count("IDLE");
        clock->advance(10);
        ASSERT_TRUE(eventually([&] { return count("IDLE") > idles; })) << "push stopped";
    }
    // The news has woken the loop, which then waits: push waits out its spacing.
    ASSERT_TRUE(eventually([&] { return session->completedCycles() > cyclesBefore && session->loopWaiting(); }));
    EXPECT_LE(count("IDLE") - idlesBefore, static_cast<std::size_t>(steps) + 1) << "push ran faster than its spacing";
    EXPECT_LE(session->completedCycles() - cyclesBefore, static_cast<std::uint64_t>(steps) + 2)
        << "the loop ran faster than push's spacing";
}

// An IDLE the server never accepts is not push: the loop keeps its plain sleep, and the
// connection is given up after a command's time-out. One whose DONE the server never
// answers is push until then; its connection is then closed, never used again.
TEST_F(IdleServer, AnIdleTheServerDoesNotAnswerIsNotPush) {
    struct Case {
        const char* shape;
        bool accepted;
    };
    for (const Case& c : {Case{"idle-unanswered", false}, Case{"done-unanswered", true}}) {
        SCOPED_TRACE(c.shape);
        TearDown();
        SetUp();
        clock = std::make_shared<VirtualClock>();
        SessionOptions options;
        options.timeoutScale = 0.05;  // a command's 60 s become 3 s
        options.idlePeriod = 0.3;     // the IDLE's timer sends DONE soon
        bool sawPush = false;
        start(c.shape, options);
        ASSERT_TRUE(eventually([&] {
            sawPush = sawPush || session->pushActive();
            return session->completedCycles() > 0 && count("IDLE") >= 1;
        }));
        // The IDLE's connection ends (no acceptance, or no answer to DONE), push with it, and
        // push pauses: as after a failed attempt, or after a connection that worked briefly.
        int idling = 0;
        for (const Line& l : lines())
            if (l.text == "IDLE") idling = l.connection;
        ASSERT_TRUE(eventually([&] {
            sawPush = sawPush || session->pushActive();
            return clock->waitForSleep(c.accepted ? 5 : 10, std::chrono::milliseconds(0));
        }));
        EXPECT_FALSE(session->pushActive());
        EXPECT_EQ(count("DONE"), c.accepted ? 1u : 0u);
        EXPECT_EQ(sawPush, c.accepted);
        // The loop, woken now, chooses the sleep for an account without push.
        clock->clearSleeps();
        session->kick();
        EXPECT_TRUE(clock->waitForSleep(syncrules::sleepWhenIdle)) << "the loop slept as if push worked";
        // Push tries again on a new connection after its pause.
        clock->advance(60);
        ASSERT_TRUE(eventually([&] { return count("IDLE") >= 2; }));
        bool afterIdle = false;
        for (const Line& l : lines()) {
            if (l.connection != idling) continue;
            if (afterIdle) {
                EXPECT_EQ(l.text, "DONE") << "the connection of the unanswered IDLE was used again";
            }
            afterIdle = afterIdle || l.text == "IDLE";
        }
    }
}

}  // namespace
}  // namespace nimbra
