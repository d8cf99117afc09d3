// The session's loop against a server that cannot be reached, on virtual time: state
// changes and their notifications, the sleep it chooses, kicks, and a prompt stop.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "VirtualClock.h"
#include "accounts/Keychain.h"
#include "model/Notifications.h"
#include "platform/NotificationCenter.h"
#include "sync/AccountSession.h"
#include "net/MailError.h"
#include "sync/AuthGate.h"

using namespace nimbra;
using namespace std::chrono_literals;

namespace {

// A loopback port with nobody listening.
int closedPort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

template <typename Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit = 5s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(5ms);
    }
    return condition();
}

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
        account.server = {"127.0.0.1", closedPort(), TransportSecurity::tls, "127.0.0.1", closedPort(), TransportSecurity::tls};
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
    std::filesystem::path dir;
    std::shared_ptr<Store> store;
    Account account;
    Keychain keychain = Keychain::inMemory();
    std::unique_ptr<AccountSession> session;
    std::atomic<int> statusPosts = 0;
    ObserverRegistration statusObserver;
};

}  // namespace

TEST_F(SessionLoopTest, UnreachableServerGoesOfflineAndBacksOffWithoutStorming) {
    // An overdue queued operation must not turn the failing loop into a tight retry loop.
    auto inbox = store->syncFolders(account.id, {{"INBOX", "INBOX", FolderRole::inbox}});
    store->enqueueAppend(account.id, inbox.front().id, (dir / "missing.eml").string());
    ASSERT_EQ(store->nextOpDelay(account.id), 0.0);

    session = std::make_unique<AccountSession>(account, store, keychain, vclock);
    session->start();
    ASSERT_TRUE(eventually([&] { return session->state().kind == SyncState::Kind::offline; }));
    EXPECT_FALSE(session->state().message.empty());
    EXPECT_EQ(statusPosts.load(), 1);  // idle -> offline

    ASSERT_TRUE(vclock->waitForSleep(30));
    vclock->clearSleeps();
    vclock->advance(30);
    // The next attempt shows syncing, fails again and sleeps twice as long.
    ASSERT_TRUE(vclock->waitForSleep(60));
    EXPECT_EQ(session->state().kind, SyncState::Kind::offline);
    EXPECT_EQ(statusPosts.load(), 3);  // offline -> syncing -> offline
    for (double s : vclock->sleeps()) EXPECT_NE(s, 0.05) << "an overdue operation shortened a failing loop's sleep";

    const auto before = std::chrono::steady_clock::now();
    session->stop();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 2s);
    EXPECT_EQ(session->completedCycles(), 0u);
}

TEST_F(SessionLoopTest, KickDuringAParkedWaitStartsTheNextAttemptAtOnce) {
    session = std::make_unique<AccountSession>(account, store, keychain, vclock);
    session->start();
    ASSERT_TRUE(vclock->waitForSleep(30));
    const int posts = statusPosts.load();
    session->kick();
    session->kick();
    session->kick();
    // The first kick wakes the parked loop; kicks that land after it woke count as one
    // more. So one or two extra attempts (syncing, offline each), never three, then a
    // longer sleep of the back-off.
    ASSERT_TRUE(vclock->waitForSleep(60, std::chrono::seconds(20)));
    // Generous windows: a loaded machine can take a while to run the extra attempt.
    const bool second = vclock->waitForSleep(120, std::chrono::milliseconds(1500));
    EXPECT_EQ(statusPosts.load(), posts + (second ? 4 : 2));
    EXPECT_FALSE(vclock->waitForSleep(240, std::chrono::milliseconds(1500)));
}

TEST_F(SessionLoopTest, StopWhileParkedEndsEveryTaskPromptly) {
    session = std::make_unique<AccountSession>(account, store, keychain, vclock);
    session->start();
    ASSERT_TRUE(vclock->waitForSleep(30));
    const auto before = std::chrono::steady_clock::now();
    session->stop();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 1s);
    const int posts = statusPosts.load();
    vclock->advance(1000);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(statusPosts.load(), posts);  // no further attempt after stop
    session->start();                      // a stopped session does not start again
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(statusPosts.load(), posts);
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

// Only a refusal that names the credential closes the gate; a server failing for now
// (or naming no reason) is tried again like any failing server.
TEST(AuthGate, OnlyARefusedCredentialIsKeptFromBeingSentAgain) {
    struct Case {
        MailError error;
        bool refused;
    };
    const Case cases[] = {
        {MailError::authFailed("Authentication failed.").withServerCode("AUTHENTICATIONFAILED"), true},
        {MailError::authFailed("Not allowed.").withServerCode("authorizationfailed"), true},
        {MailError::authFailed("No saved password for me@example.com."), true},
        {MailError::authFailed("Temporary authentication failure.").withServerCode("UNAVAILABLE"), false},
        {MailError::authFailed("Internal error occurred.").withServerCode("SERVERBUG"), false},
        {MailError::authFailed("Login failed.").withServerCode(""), false},
        {MailError::commandFailed("No such mailbox").withServerCode("NONEXISTENT"), false},
        {MailError::connectionClosed(), false},
    };
    for (const Case& c : cases) EXPECT_EQ(refusesCredential(c.error), c.refused) << c.error.what();
}
