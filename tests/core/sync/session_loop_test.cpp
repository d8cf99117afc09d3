// The session's loop against a server that cannot be reached, on virtual time: state
// changes and their notifications, the sleep it chooses, kicks, and a prompt stop.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "../../support/Eventually.h"
#include "AcceptingServer.h"
#include "VirtualClock.h"
#include "accounts/Keychain.h"
#include "model/Notifications.h"
#include "platform/NotificationCenter.h"
#include "sync/AccountSession.h"
#include "net/MailError.h"
#include "sync/AuthGate.h"

using namespace nimbra;
using namespace std::chrono_literals;
using nimbra::testing::eventually;
using nimbra::testing::AcceptingServer;

namespace {

class SessionLoopTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() / ("tandor-session-" + std::to_string(getpid()) + "-" +
                                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        store = std::make_shared<Store>(dir, vclock);
        account.id = "acct-1";
        account.email = "me@example.com";
        account.username = "me";
        account.server = {"127.0.0.1", imapPort.port(), TransportSecurity::tls, "127.0.0.1", smtpPort.port(),
                          TransportSecurity::tls};
        store->save(account);
        keychain.set("secret", account.passwordKey());
        statusObserver = ObserverRegistration(NotificationCenter::defaultCenter(), std::string(nimbraSyncStatusChanged),
                                              [this](const Notification& n) {
                                                  if (n.object == account.id) ++statusPosts;
                                              });
    }
    void TearDown() override {
        session.reset();
        store.reset();
        std::filesystem::remove_all(dir);
    }

    std::shared_ptr<nimbra::testing::VirtualClock> vclock = std::make_shared<nimbra::testing::VirtualClock>();
    // Loopback ports with nobody listening (yet): connecting is refused.
    AcceptingServer imapPort = AcceptingServer::closed(), smtpPort = AcceptingServer::closed();
    std::filesystem::path dir;
    std::shared_ptr<Store> store;
    Account account;
    Keychain keychain = Keychain::inMemory();
    std::unique_ptr<AccountSession> session;
    std::atomic<int> statusPosts = 0;
    ObserverRegistration statusObserver;
};

}  // namespace

// Greets like IMAP and then refuses every command.
void refuse(int client) {
    auto say = [&](const std::string& line) { send(client, line.data(), line.size(), MSG_NOSIGNAL); };
    say("* OK ready\r\n");
    std::string pending;
    char buffer[1024];
    for (ssize_t n; (n = recv(client, buffer, sizeof buffer, 0)) > 0;) {
        pending.append(buffer, static_cast<std::size_t>(n));
        for (std::size_t end; (end = pending.find("\r\n")) != std::string::npos; pending.erase(0, end + 2))
            say(pending.substr(0, pending.find(' ')) + " BAD Not today\r\n");
    }
}

// A failing server is never retried in a tight loop, not even with an overdue queued
// operation; only a server that answers and fails gets more and more time, while one
// that cannot be reached is tried on the plain schedule.
TEST_F(SessionLoopTest, FailingServersGoOfflineAndOnlyAnAnsweringOneBacksOff) {
    struct Case {
        const char* name;
        bool answers;
        double secondSleep;
    };
    for (const Case& c : {Case{"unreachable", false, 30}, Case{"answers and refuses", true, 60}}) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        AcceptingServer refusing(refuse);
        if (c.answers) {
            account.server.imapPort = refusing.port();
            account.server.imapSecurity = TransportSecurity::none;
            store->save(account);
        }
        auto inbox = store->syncFolders(account.id, {{"INBOX", "INBOX", FolderRole::inbox}});
        store->enqueueAppend(account.id, inbox.front().id, (dir / "missing.eml").string());
        ASSERT_EQ(store->nextOpDelay(account.id), 0.0);

        session = std::make_unique<AccountSession>(account, store, keychain, vclock);
        session->start();
        ASSERT_TRUE(eventually([&] { return session->state().kind == SyncState::Kind::offline; }));
        EXPECT_FALSE(session->state().message.empty());
        // The state is set before its notification goes out.
        EXPECT_TRUE(eventually([&] { return statusPosts.load() >= 1; }));
        EXPECT_EQ(statusPosts.load(), 1);  // idle -> offline

        ASSERT_TRUE(vclock->waitForSleep(30)) << session->state().message;
        vclock->clearSleeps();
        vclock->advance(30);
        // The next attempt shows syncing, fails again and sleeps.
        ASSERT_TRUE(vclock->waitForSleep(c.secondSleep)) << session->state().message;
        EXPECT_EQ(session->state().kind, SyncState::Kind::offline);
        EXPECT_EQ(statusPosts.load(), 3);  // offline -> syncing -> offline
        for (double s : vclock->sleeps()) EXPECT_NE(s, 0.05) << "an overdue operation shortened a failing loop's sleep";

        session->stop();  // virtual time stands still: a stop that waited for a sleep would hang
        EXPECT_EQ(session->completedCycles(), 0u);
        session.reset();
        statusPosts = 0;
        vclock->clearSleeps();
    }
}

// Push asks a server out of reach less and less often, so an offline app is not woken
// every few seconds: its pause doubles from 10 s to the loop's idle sleep and stays there.
// The system's word that the network is back, or a reconnect (the user signed in again,
// the system woke), ends the pause at once.
TEST_F(SessionLoopTest, PushPausesLongerAfterEachFailedAttemptUntilTheNetworkIsBack) {
    struct Case {
        const char* name;
        void (AccountSession::*back)();
    };
    for (const Case& c : {Case{"the network is back", &AccountSession::networkAvailable},
                          Case{"reconnect", &AccountSession::reconnect}}) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        vclock->clearSleeps();
        session = std::make_unique<AccountSession>(account, store, keychain, vclock);
        session->start();
        ASSERT_TRUE(vclock->waitForSleep(10));
        for (double pause : {10.0, 20.0, 40.0, 60.0}) {
            SCOPED_TRACE(pause);
            vclock->clearSleeps();
            vclock->advance(pause);
            ASSERT_TRUE(vclock->waitForSleep(std::min(2 * pause, 60.0)));
            for (double s : vclock->sleeps()) EXPECT_NE(s, 5.0) << "push went back to its shortest pause";
        }
        // The loop's attempt that the last step of time set off has failed too and it waits.
        ASSERT_TRUE(vclock->waitForSleep(30));
        ASSERT_EQ(session->state().kind, SyncState::Kind::offline);
        vclock->clearSleeps();
        ((*session).*c.back)();
        EXPECT_TRUE(vclock->waitForSleep(60)) << "push waited out its pause";
        EXPECT_FALSE(session->pushActive());
        session.reset();
    }
}

// A server whose port refused every attempt for a while is asked again once it takes
// connections, not when the account's pause after all those failures is over: the
// account knocks at the port every few seconds meanwhile, sending nothing.
TEST_F(SessionLoopTest, AServerBackAfterRefusingIsTriedWithinSeconds) {
    session = std::make_unique<AccountSession>(account, store, keychain, vclock);
    session->start();
    ASSERT_TRUE(vclock->waitForSleep(30));
    // Five minutes of refusals: the pause between the account's attempts grows past the
    // loop's sleep.
    for (int attempt = 0; attempt < 10; ++attempt) {
        vclock->clearSleeps();
        vclock->advance(30);
        ASSERT_TRUE(eventually([&] { return vclock->waitForSleep(30, 0ms) && session->loopWaiting(); }));
    }
    ASSERT_EQ(session->state().kind, SyncState::Kind::offline);
    // The knocks, refused too, come at most eight seconds apart: the next one waits out
    // its whole pause (the loop's sleep and push's pauses have other lengths left).
    ASSERT_TRUE(eventually([&] {
        const auto left = vclock->pendingSleeps();
        return std::any_of(left.begin(), left.end(), [](double l) { return l == 1 || l == 2 || l == 4 || l == 8; });
    }));

    // The server is back (it takes connections and says nothing yet).
    imapPort.open();
    vclock->advance(8);  // less than the loop's sleep, push's pause or the account's pause
    EXPECT_TRUE(eventually([&] { return imapPort.accepted() >= 2; }))
        << "the account waited out its pause although the server was back";  // the knock, then an attempt
}

// A server that takes connections and then fails is not knocked at: only the account's
// pause, which grows, decides when it is asked again.
TEST_F(SessionLoopTest, AServerThatAnswersAndFailsIsAskedOnlyAfterThePause) {
    AcceptingServer refusing(refuse);
    account.server.imapPort = refusing.port();
    account.server.imapSecurity = TransportSecurity::none;
    store->save(account);
    // The account's last attempts met this server failing: the next may go in five minutes.
    auto pacer = ConnectPacer::make(vclock);
    for (int failure = 0; failure < 10; ++failure) {
        pacer->begin().failed([] { throw MailError::connectionClosed(); });
        vclock->advance(pacer->secondsUntilNext());
    }
    pacer->begin().failed([] { throw MailError::connectionClosed(); });
    ASSERT_EQ(pacer->secondsUntilNext(), ConnectPacer::longestPause);

    SessionOptions options;
    options.pacer = pacer;
    session = std::make_unique<AccountSession>(account, store, keychain, vclock, options);
    session->start();
    ASSERT_TRUE(vclock->waitForSleep(ConnectPacer::longestPause));  // the loop's wait for the pause
    vclock->advance(ConnectPacer::longestPause - 1);
    // Settled: the loop waits out the last second and nothing else is under way that a
    // knock would be (a pause of a few seconds, or a connection).
    ASSERT_TRUE(eventually([&] {
        const auto left = vclock->pendingSleeps();
        return session->loopWaiting() && left.size() == 1 && left.front() == 1;
    })) << "something else waits for time to pass";
    EXPECT_EQ(refusing.accepted(), 0u);
    vclock->advance(1);
    EXPECT_TRUE(eventually([&] { return refusing.accepted() >= 1; }));
}

// A kick wakes the parked loop at once (no time passes on the clock); kicks that land
// while an attempt runs ask for one more, never more attempts than kicks. Each attempt
// posts syncing and offline, so the posts count the attempts once the loop waits again
// with no kick pending.
TEST_F(SessionLoopTest, KickDuringAParkedWaitStartsTheNextAttemptAtOnce) {
    struct Case {
        const char* name;
        int kicks;             // while the loop waits
        bool kickInAttempt;    // one more while the first attempt runs
        int fewest, most;      // attempts
    };
    for (const Case& c : {Case{"three kicks while it waits", 3, false, 1, 3},
                          Case{"a kick while the attempt runs", 1, true, 2, 2}}) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        session = std::make_unique<AccountSession>(account, store, keychain, vclock);
        session->start();
        ASSERT_TRUE(vclock->waitForSleep(30));
        ASSERT_TRUE(eventually([&] { return session->loopWaiting(); }));
        const int posts = statusPosts.load();
        // Kicks from the attempt's own thread, as it shows syncing: always within the attempt.
        std::atomic<bool> kickInAttempt = c.kickInAttempt;
        ObserverRegistration kicker(NotificationCenter::defaultCenter(), std::string(nimbraSyncStatusChanged),
                                    [&](const Notification& n) {
                                        if (n.object == account.id && session->state() == SyncState::syncing() &&
                                            kickInAttempt.exchange(false))
                                            session->kick();
                                    });
        for (int i = 0; i < c.kicks; ++i) session->kick();
        ASSERT_TRUE(eventually([&] { return statusPosts.load() > posts && session->loopWaiting(); }));
        const int attemptPosts = statusPosts.load() - posts;
        EXPECT_EQ(attemptPosts % 2, 0) << "an attempt ended without showing syncing and then offline";
        EXPECT_GE(attemptPosts / 2, c.fewest);
        EXPECT_LE(attemptPosts / 2, c.most);
        session.reset();
    }
}

// Threads of this process: a session's tasks and timers are threads of their own.
std::size_t threadCount() {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                                                  std::filesystem::directory_iterator()));
}

TEST_F(SessionLoopTest, StopWhileParkedEndsEveryTaskPromptly) {
    const std::size_t before = threadCount();
    session = std::make_unique<AccountSession>(account, store, keychain, vclock);
    session->start();
    ASSERT_TRUE(vclock->waitForSleep(30));
    session->stop();  // virtual time stands still: a stop that waited for a task's sleep would hang
    EXPECT_EQ(threadCount(), before) << "a task or timer of the session outlived its stop";
    session->start();  // a stopped session does not start again
    EXPECT_EQ(threadCount(), before) << "a stopped session started a task";
}

TEST(AuthGate, BlocksARefusedCredentialUntilItChangesOrThePausePasses) {
    auto vclock = std::make_shared<nimbra::testing::VirtualClock>();
    AuthGate gate(vclock);
    EXPECT_FALSE(gate.blocked("a"));
    gate.refused("a", "Authentication failed.");
    EXPECT_EQ(gate.blocked("a"), "Authentication failed.");
    EXPECT_FALSE(gate.blocked("b")) << "a changed credential may be tried at once";
    vclock->advance(AuthGate::firstPause + 1);
    EXPECT_FALSE(gate.blocked("a"));
    gate.refused("a", "Authentication failed.");
    vclock->advance(AuthGate::firstPause + 1);
    EXPECT_TRUE(gate.blocked("a")) << "the pause doubles after a second refusal";
    for (int i = 0; i < 20; ++i) gate.refused("a", "x");
    EXPECT_LE(*gate.secondsUntilRetry("a"), AuthGate::longestPause);
    gate.reset();
    EXPECT_FALSE(gate.blocked("a"));
}

// A refused sign-in closes the gate, also when the server names no reason (many answer a
// wrong password with a bare NO); a server that says it cannot sign anyone in just now is
// tried again like any failing server.
TEST(AuthGate, OnlyARefusedCredentialIsKeptFromBeingSentAgain) {
    struct Case {
        MailError error;
        bool refused;
    };
    const Case cases[] = {
        {MailError::authFailed("Authentication failed.").withServerCode("AUTHENTICATIONFAILED"), true},
        {MailError::authFailed("Not allowed.").withServerCode("authorizationfailed"), true},
        {MailError::authFailed("No saved password for me@example.com."), true},
        {MailError::authFailed("Login failed.").withServerCode(""), true},
        {MailError::authFailed("Invalid password.").withServerCode("ALERT"), true},
        {MailError::authFailed("Temporary authentication failure.").withServerCode("UNAVAILABLE"), false},
        {MailError::authFailed("Internal error occurred.").withServerCode("SERVERBUG"), false},
        {MailError::authFailed("Too many connections.").withServerCode("limit"), false},
        {MailError::authFailed("Mailbox in use.").withServerCode("INUSE"), false},
        {MailError::commandFailed("No such mailbox").withServerCode("NONEXISTENT"), false},
        {MailError::connectionClosed(), false},
    };
    for (const Case& c : cases) EXPECT_EQ(refusesCredential(c.error), c.refused) << c.error.what();
}
