// An account recovers by itself and never hides mail: an emptied inbox still announces
// the next arrival; a server that names no UIDVALIDITY changes nothing; after an outage
// the queued work lands as soon as the server is back, and a server that goes away while
// push is connected is told at once, in its own words; an operation that keeps breaking the connection is
// given up without holding up the account (a Sent copy is kept to be filed later); a Sent
// copy whose answer was lost is filed once; a refused sign-in yields to the user's Sync
// now, and a server that only fails for now is tried again on its own.
#include <atomic>
#include <cmath>
#include <fstream>
#include <future>
#include <sstream>

#include "CuttingProxy.h"
#include "SyncFixture.h"
#include "VirtualClock.h"
#include "sync/SyncRules.h"

using namespace nimbra;
using namespace nimbra::testing;
using namespace std::chrono_literals;

namespace {

class SessionRecovery : public SyncFixture {
protected:
    // The store on the test's clock, so queued operations fall due as virtual time passes.
    std::shared_ptr<VirtualClock> virtualStore() {
        auto clock = std::make_shared<VirtualClock>();
        store.reset();
        store = std::make_shared<Store>(dir, clock);
        return clock;
    }
    std::int64_t opAttempts() {
        Database database((dir / "nimbra.sqlite").string());
        std::int64_t attempts = -1;
        database.each("SELECT attempts FROM ops", {}, [&](const DBRow& row) { attempts = row.integer(0); });
        return attempts;
    }
    bool inboxHas(const std::string& subject) {
        const auto messages = inboxMessages();
        return std::any_of(messages.begin(), messages.end(), [&](const MessageSummary& m) { return m.subject == subject; });
    }
    bool seenOnServer(const std::string& subject) {
        auto check = imap();
        check->select("INBOX");
        const auto uids = check->search(IMAPSearch::allOf({IMAPSearch::subject(subject), IMAPSearch::seen()}));
        return !uids.empty();
    }
    // The loop has ended what it was doing (a cycle's bodies and older mail come after the
    // cycle counts as done) and parked: an outage begun now finds no cycle under way, which
    // would run into it and leave the account on timers virtual time never reaches (the
    // loop's sleep after a broken connection, a queued action's pause after it broke).
    bool loopParked() { return eventually([&] { return session->loopWaiting(); }); }
    // The loop, woken, has run a cycle and parked again: not just the sleep it began before.
    bool cycleAfterKick() {
        const auto cycles = session->completedCycles();
        session->kick();
        return eventually([&] { return session->completedCycles() > cycles && session->loopWaiting(); });
    }
    // Changes the user's password on the server and waits until Dovecot signs in with it.
    void setServerPassword(const std::string& password) {
        server->setPassword(user, password);
        const bool expected = password == DovecotServer::password();
        ASSERT_TRUE(eventually([&] {
            try {
                imap();
                return expected;
            } catch (const MailError&) {
                return !expected;
            }
        })) << "Dovecot did not take up the password";
    }
};

TEST_F(SessionRecovery, AnEmptiedInboxKeepsItsWatermarksAndAnnouncesTheNextArrival) {
    save("INBOX", "first");
    save("INBOX", "second");
    startSession();
    ASSERT_TRUE(firstCycleDone());
    ASSERT_TRUE(eventually([&] { return session->pushActive(); }));
    const Folder before = *folder(FolderRole::inbox);

    server->doveadm("expunge -u " + user + " mailbox INBOX all");
    ASSERT_TRUE(eventually([&] { return inboxMessages().empty(); }));
    const Folder emptied = *folder(FolderRole::inbox);
    EXPECT_EQ(emptied.uidValidity, before.uidValidity);
    EXPECT_EQ(emptied.highestUID, before.highestUID) << "an emptied folder forgot what it had seen";

    save("INBOX", "third");
    ASSERT_TRUE(eventually([&] { return !announcedMail().empty(); })) << "the next arrival was not announced";
    EXPECT_EQ(announcedMail().front().subject, "third");
}

TEST_F(SessionRecovery, ASelectWithoutUidValidityChangesNothing) {
    throughProxy(false);
    save("INBOX", "kept-a");
    save("INBOX", "kept-b");
    startSession();
    ASSERT_TRUE(firstCycleDone());
    const Folder known = *folder(FolderRole::inbox);
    ASSERT_NE(known.uidValidity, 0u);
    std::vector<std::int64_t> ids;
    for (const auto& m : inboxMessages()) ids.push_back(m.id);
    std::sort(ids.begin(), ids.end());

    // The server leaves UIDVALIDITY out of its SELECT replies for a while.
    proxy->rewriteServerLines([](const std::string& line) {
        return line.find("[UIDVALIDITY ") != std::string::npos ? std::string() : line;
    });
    const auto messages = inboxMessages();
    const MessageSummary read = *std::find_if(messages.begin(), messages.end(),
                                              [](const MessageSummary& m) { return m.subject == "kept-a"; });
    store->setSeen(true, {read});
    const auto cycles = session->completedCycles();
    session->kick();
    ASSERT_TRUE(eventually([&] { return session->completedCycles() >= cycles + 1; }));
    session->kick();
    ASSERT_TRUE(eventually([&] { return session->completedCycles() >= cycles + 2; }));

    EXPECT_EQ(folder(FolderRole::inbox)->uidValidity, known.uidValidity);
    std::vector<std::int64_t> after;
    for (const auto& m : inboxMessages()) after.push_back(m.id);
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, ids) << "the folder was read again under a missing UIDVALIDITY";
    EXPECT_TRUE(store->nextOpDelay(account.id)) << "the queued read mark was dropped";
    EXPECT_FALSE(seenOnServer("kept-a")) << "an operation ran on UIDs nobody vouched for";

    proxy->rewriteServerLines(nullptr);
    session->kick();
    ASSERT_TRUE(eventually([&] { return !store->nextOpDelay(account.id) && seenOnServer("kept-a"); }));
    EXPECT_EQ(folder(FolderRole::inbox)->uidValidity, known.uidValidity);
}

// After an outage the loop is woken the moment the server can be reached again, never
// left to its timer: by a knock at the server's port that the server takes, or by the
// system's word that the network is back. Virtual time moves less than the loop's sleep.
class OutageRecovery : public SessionRecovery, public ::testing::WithParamInterface<const char*> {};

TEST_P(OutageRecovery, TheQueuedArchiveLandsOnceTheServerIsBack) {
    const std::string wake = GetParam();
    throughProxy();
    for (const char* s : {"one", "two", "three"}) save("INBOX", s);
    auto clock = virtualStore();
    startSession(clock);
    ASSERT_TRUE(firstCycleDone());
    ASSERT_TRUE(eventually([&] { return session->pushActive(); }));
    ASSERT_TRUE(loopParked());

    proxy->cut();
    ASSERT_TRUE(eventually([&] { return !session->pushActive(); }));
    store->move({inboxMessages().front()}, FolderRole::archive, 0);
    clock->clearSleeps();
    session->kick();
    ASSERT_TRUE(eventually([&] { return session->state().kind == SyncState::Kind::offline; }));
    ASSERT_TRUE(clock->waitForSleep(30)) << "the loop did not wait on its plain schedule";
    // Push, which leaves a failing server to the loop, pauses longer. Time moves only once
    // push's first pause is under way: time moved before it began would not end it.
    ASSERT_TRUE(eventually([&] {
        for (double left : clock->pendingSleeps())
            if (std::abs(left - 5) < 1e-6) return true;
        return false;
    }));
    clock->clearSleeps();
    clock->advance(5);
    ASSERT_TRUE(clock->waitForSleep(10));

    proxy->restore();
    if (wake == "knock") {
        // The knocks come at most 8 s apart, and no other pause under way is that short.
        double next = 0;
        ASSERT_TRUE(eventually([&] {
            for (double left : clock->pendingSleeps())
                if (left > 0 && left <= 8) next = left;
            return next > 0;
        }));
        clock->advance(next);
    } else {
        session->networkAvailable();
    }
    ASSERT_TRUE(eventually([&] { return status("Archive", "messages") == 1; }))
        << "the archive waited for the loop's timer";
    EXPECT_TRUE(eventually([&] { return session->state() == SyncState::idle(); }));
}

INSTANTIATE_TEST_SUITE_P(Wake, OutageRecovery, ::testing::Values("knock", "network"));

// Loopback sockets of this machine that the other end has closed and this one has not, to
// `port`: a connection of the account the server dropped and the account still holds.
int halfClosedTo(int port) {
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);  // the heading
    int count = 0;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        const int remotePort = std::stoi(remote.substr(remote.find(':') + 1), nullptr, 16);
        if (remotePort == port && state == "08") ++count;  // 08: CLOSE_WAIT
    }
    return count;
}

// After an outage the account holds on to none of the connections the server dropped:
// once it is back and settled, every one of them is closed, the idle ones included.
TEST_F(SessionRecovery, AfterAnOutageNoDroppedConnectionIsHeld) {
    throughProxy();
    save("INBOX", "one");
    auto clock = std::make_shared<VirtualClock>();
    startSession(clock);
    ASSERT_TRUE(firstCycleDone());
    ASSERT_TRUE(eventually([&] { return session->pushActive() && !session->olderMailRunning(); }));

    proxy->cut();
    ASSERT_TRUE(eventually([&] { return !session->pushActive(); }));
    session->kick();
    ASSERT_TRUE(eventually([&] { return session->state().kind == SyncState::Kind::offline; }));
    proxy->restore();
    session->networkAvailable();
    ASSERT_TRUE(eventually([&] {
        return session->state() == SyncState::idle() && session->pushActive() && session->loopWaiting() &&
               !session->olderMailRunning();
    }));
    EXPECT_EQ(halfClosedTo(proxy->port()), 0) << "a connection the server dropped is still held";
}

TEST_F(SessionRecovery, TheNetworkComingBackDuringAFailingAttemptIsNotLost) {
    // The system says the network is back while an attempt begun in the outage is still
    // under way; that attempt then fails. The account tries again at once, not at the end
    // of the loop's sleep nor of the pause after a failed attempt (virtual time moves only
    // past the first pause here).
    throughProxy();
    for (const char* s : {"one", "two"}) save("INBOX", s);
    auto clock = virtualStore();
    startSession(clock);
    ASSERT_TRUE(firstCycleDone());
    ASSERT_TRUE(loopParked());

    proxy->cut();
    store->move({inboxMessages().front()}, FolderRole::archive, 0);
    clock->clearSleeps();
    session->kick();
    ASSERT_TRUE(eventually([&] { return session->state().kind == SyncState::Kind::offline; }));
    ASSERT_TRUE(clock->waitForSleep(30)) << "the loop did not wait on its plain schedule";

    // The next attempt, once the account's pause after the failure is over, reaches the
    // network but hears nothing yet.
    proxy->hold(true);
    proxy->restore();
    const int accepted = proxy->accepted();
    clock->advance(ConnectPacer::pauseAfter(1));
    session->kick();
    ASSERT_TRUE(eventually([&] {
        return session->state().kind == SyncState::Kind::syncing && proxy->accepted() > accepted;
    }));
    session->networkAvailable();
    proxy->dropConnections();
    proxy->hold(false);
    ASSERT_TRUE(eventually([&] { return status("Archive", "messages") == 1; }))
        << "the word that the network was back was lost";
    EXPECT_TRUE(eventually([&] { return session->state() == SyncState::idle(); }));
}

// A server whose connections all drop in the middle of the TLS handshake is asked less
// and more seldom: over ten virtual minutes every task of the account together connects
// once per pause (1 s, doubling up to five minutes), not on each task's own schedule and
// not whenever something wakes the loop; once the server answers, the account is back at
// the next attempt.
TEST_F(SessionRecovery, AServerThatDropsEveryConnectionIsAskedLessAndLessOften) {
    throughProxy();
    save("INBOX", "one");
    auto clock = virtualStore();
    proxy->cutConnectionsSending(std::string("\x16\x03", 2));  // the client's TLS hello
    startSession(clock);
    ASSERT_TRUE(eventually([&] { return session->state().kind == SyncState::Kind::offline; }));
    // Each second of virtual time passes only once the account rests: whatever the last
    // one woke has made its attempt.
    for (int second = 0; second < 600; ++second) {
        if (second % 7 == 0) session->kick();  // queued actions, push, the user's clicks
        ASSERT_TRUE(resting(*clock, loopAndPush)) << "at " << second << " s";
        clock->advance(1);
    }
    ASSERT_TRUE(resting(*clock, loopAndPush));
    // The loop and the older-mail warm-up start together; then one probe per pause:
    // after 1, 2, 4 ... 256 s, nine within the ten minutes.
    EXPECT_LE(proxy->accepted(), 2 + 9) << "the account was not paced";
    EXPECT_EQ(session->state().kind, SyncState::Kind::offline);

    proxy->cutConnectionsSending("");
    clock->advance(ConnectPacer::longestPause);
    ASSERT_TRUE(firstCycleDone());
    EXPECT_EQ(session->state(), SyncState::idle());
}

// Another task's sign-in that reaches the server again wakes the loop even when the loop,
// having just lost the account's one probe to that sign-in, is not parked yet but on its
// way to its long sleep after a failure: the loop then tries at once and the account is
// back, instead of showing the outage for the rest of that sleep. The loop is held on its
// way, in the notice of its failure, until the probe has signed in. Which task took the
// probe is not the test's to choose: on a busy machine the start's own warm-ups, refused
// during the first pause, may come only now and take it before the reader.
TEST_F(SessionRecovery, ASignInByAnotherTaskWakesTheLoopOnItsWayToSleep) {
    throughProxy();
    save("INBOX", "one");
    auto clock = std::make_shared<VirtualClock>();
    SessionOptions options;
    options.pacer = ConnectPacer::make(clock);
    // The server takes every connection and drops it at the TLS hello: an outage in which
    // the account knocks at nobody's door.
    proxy->cutConnectionsSending(std::string("\x16\x03", 2));
    startSession(clock, options);
    ASSERT_TRUE(eventually([&] { return session->state().kind == SyncState::Kind::offline; }));
    ASSERT_TRUE(resting(*clock, loopAndPush));

    // The server is back, but its answers are held: the reader's sign-in, the first attempt
    // once the account's pause is over, stays under way as the account's probe.
    proxy->cutConnectionsSending("");
    proxy->hold(true);
    clock->advance(options.pacer->secondsUntilNext());  // shorter than the loop's sleep and push's pause
    const int accepted = proxy->accepted();
    auto reader = std::async(std::launch::async, [&] { session->warmInteractiveConnection(); });
    struct Release {  // a test that fails on the way lets the reader go before waiting for it
        TcpProxy& proxy;
        ~Release() { proxy.hold(false); }
    } release{*proxy};
    ASSERT_TRUE(eventually([&] { return proxy->accepted() > accepted; }));

    // Woken, the loop finds the probe taken and fails at once; as it says so, on its way to
    // its sleep, the reader's sign-in goes through.
    std::atomic<bool> armed = true;
    ObserverRegistration onStatus(NotificationCenter::defaultCenter(), std::string(nimbraSyncStatusChanged),
                                  [&](const Notification& n) {
                                      if (n.object != account.id || session->state().kind != SyncState::Kind::offline ||
                                          !armed.exchange(false))
                                          return;
                                      proxy->hold(false);
                                      reader.wait();
                                      eventually([&] { return options.pacer->failures() == 0; });
                                  });
    session->kick();
    // Virtual time stands still: a loop gone to sleep stays asleep, and only the wake of
    // the sign-in brings the account back.
    EXPECT_TRUE(eventually([&] { return session->state() == SyncState::idle(); }))
        << "the loop went to sleep after the server was reached again: " << session->state().message;
    EXPECT_FALSE(armed) << "the loop did not fail on its way";
}

TEST_F(SessionRecovery, AServerThatGoesAwayWhilePushIsConnectedIsToldWithinSeconds) {
    // While push works the loop sleeps five minutes. The server goes down for maintenance:
    // every connection ends, and a new one is greeted with the server's reason. Push cannot
    // come back, and the account shows the server's words after push's first pause, not
    // at the end of the loop's sleep.
    throughProxy(false);
    save("INBOX", "hello");
    auto clock = std::make_shared<VirtualClock>();
    startSession(clock);
    ASSERT_TRUE(firstCycleDone());
    ASSERT_TRUE(eventually([&] { return session->pushActive(); }));
    clock->clearSleeps();
    ASSERT_TRUE(cycleAfterKick());
    ASSERT_TRUE(clock->waitForSleep(syncrules::sleepWithPush)) << "the loop did not settle into push's long sleep";
    ASSERT_EQ(session->state(), SyncState::idle());

    clock->clearSleeps();
    proxy->rewriteServerLines([](const std::string&) { return std::string("* BYE Closed for maintenance.\r\n"); });
    proxy->cut();
    proxy->restore();
    ASSERT_TRUE(clock->waitForSleep(5)) << "push did not pause after losing its connection";
    clock->advance(5);
    const SyncState told = SyncState::offline("The mail server closed the connection: Closed for maintenance.");
    EXPECT_TRUE(eventually([&] { return session->state() == told; })) << session->state().message;
}

TEST_F(SessionRecovery, AServerThatShutsDownWhilePushIsConnectedIsToldInItsOwnWords) {
    // At shutdown a server says goodbye on the connections it has and takes no new ones:
    // its words on push's connection are what the account shows, not just the refused
    // connection that follows.
    throughProxy(false);
    save("INBOX", "hello");
    auto clock = std::make_shared<VirtualClock>();
    startSession(clock);
    ASSERT_TRUE(firstCycleDone());
    ASSERT_TRUE(eventually([&] { return session->pushActive(); }, 60s));

    clock->clearSleeps();
    proxy->rewriteServerLines([](const std::string& line) {
        return line.find(" EXISTS") != std::string::npos ? std::string("* BYE Server shutting down.\r\n") : line;
    });
    save("INBOX", "last-words");  // the server speaks on push's connection, and says goodbye
    ASSERT_TRUE(eventually([&] { return !session->pushActive(); }, 60s));
    proxy->cut();
    ASSERT_TRUE(clock->waitForSleep(5, 60s)) << "push did not pause after losing its connection";
    clock->advance(5);
    const SyncState told = SyncState::offline("The mail server closed the connection: Server shutting down.");
    ASSERT_TRUE(eventually([&] { return session->state() == told; }, 120s)) << session->state().message;

    // The server stays down: the attempts after it are refused, and the account says so.
    // Its goodbye explained the attempt that followed it, not every one after.
    const SyncState refused = SyncState::offline("The mail server \u201c127.0.0.1\u201d refused the connection on port " +
                                                 std::to_string(proxy->port()) + ".");
    EXPECT_TRUE(eventually([&] {
        if (session->state() == refused) return true;
        if (session->loopWaiting()) clock->advance(syncrules::longestFailingSleep);
        return false;
    }, 120s)) << session->state().message;
}

TEST_F(SessionRecovery, AnOperationThatKeepsBreakingTheConnectionIsGivenUpAndHoldsNothingUp) {
    throughProxy(false);
    save("INBOX", "before");
    auto clock = virtualStore();
    startSession(clock);
    ASSERT_TRUE(firstCycleDone());
    ASSERT_TRUE(eventually([&] { return folder(FolderRole::sent).has_value(); }));

    // The line drops every time the Sent copy is uploaded.
    proxy->cutConnectionsSending(" APPEND ");
    const std::string staged = store->stageOutgoing(message("sent-copy"));
    store->enqueueAppend(account.id, folder(FolderRole::sent)->id, staged);
    save("INBOX", "during");
    session->kick();
    ASSERT_TRUE(eventually([&] { return inboxHas("during"); })) << "the failing upload held up the cycle";
    EXPECT_EQ(opAttempts(), 1);
    EXPECT_EQ(session->state(), SyncState::idle());

    for (int attempt = 2; attempt <= 5; ++attempt) {
        clock->advance(31);
        session->kick();
        ASSERT_TRUE(eventually([&] { return opAttempts() == attempt; })) << attempt;
    }
    ASSERT_TRUE(eventually([&] { return session->lastOperationError().has_value(); }));
    EXPECT_NE(session->lastOperationError()->find("keeps the copy"), std::string::npos) << *session->lastOperationError();
    EXPECT_FALSE(store->nextOpDelay(account.id)) << "a given-up copy must not keep the loop busy";
    EXPECT_EQ(status("Sent", "messages"), 0);

    // Given up, the copy is kept (a start's tidying included), and checking for mail
    // once the line holds files it.
    EXPECT_TRUE(std::filesystem::exists(staged));
    store->removeUnqueuedStaged();
    EXPECT_TRUE(std::filesystem::exists(staged));
    proxy->cutConnectionsSending("");
    clock->advance(31);
    session->checkNow();
    ASSERT_TRUE(eventually([&] { return status("Sent", "messages") == 1; })) << "the kept copy was never filed";
    EXPECT_TRUE(eventually([&] { return opAttempts() == -1 && !std::filesystem::exists(staged); }));
}

// The server files a Sent copy and its answer never reaches the client: the line drops
// at the answer, or the program quits while waiting for it. The next attempt finds the
// copy by its Message-ID and files no second one.
class LostAppendAnswer : public SessionRecovery, public ::testing::WithParamInterface<const char*> {};

TEST_P(LostAppendAnswer, TheSentCopyIsFiledOnce) {
    const std::string how = GetParam();
    std::unique_ptr<CuttingProxy> cutting;
    if (how == "cut") {
        cutting = std::make_unique<CuttingProxy>(server->starttlsPort(), "[APPENDUID ");
        account.server.imapPort = cutting->port();
        account.server.imapSecurity = TransportSecurity::none;
        store->save(account);
    } else {
        throughProxy(false);
    }
    auto clock = virtualStore();
    startSession(clock);
    ASSERT_TRUE(firstCycleDone());
    ASSERT_TRUE(eventually([&] { return folder(FolderRole::sent).has_value(); }));

    if (proxy)
        proxy->rewriteServerLines([](const std::string& line) {
            return line.find("[APPENDUID ") != std::string::npos ? std::string() : line;
        });
    const std::string staged = store->stageOutgoing(message("filed-once"));
    store->enqueueAppend(account.id, folder(FolderRole::sent)->id, staged);
    session->kick();
    ASSERT_TRUE(eventually([&] { return status("Sent", "messages") == 1; }));
    if (cutting) {
        ASSERT_TRUE(eventually([&] { return cutting->cuts() > 0; }));
    } else {
        session->stop();
        proxy->rewriteServerLines(nullptr);
        startSession(clock);
    }

    // Due again: at once after the quit, 30 s after the failure counted for the cut.
    ASSERT_TRUE(eventually([&] {
        clock->advance(31);
        session->kick();
        return opAttempts() == -1;
    })) << "the Sent copy was never filed";
    EXPECT_EQ(status("Sent", "messages"), 1);
    EXPECT_FALSE(std::filesystem::exists(staged));
}

INSTANTIATE_TEST_SUITE_P(Lost, LostAppendAnswer, ::testing::Values("cut", "quit"));

// A sign-in the server refuses. The password is wrong on the server for a while, then
// right again; the proxy makes Dovecot's refusal read as another server's would.
struct Refusal {
    const char* name;
    const char* answer;  // what the server's NO says instead of Dovecot's, or null
    const char* shown;   // part of the state's message
    bool credentialRefused;
};

class SignInRefusal : public SessionRecovery, public ::testing::WithParamInterface<Refusal> {};

TEST_P(SignInRefusal, ARefusedPasswordWaitsForTheUserAndATemporaryRefusalIsRetried) {
    const Refusal refusal = GetParam();
    throughProxy(false);
    if (refusal.answer) {
        const std::string answer = refusal.answer;
        proxy->rewriteServerLines([answer](const std::string& line) {
            const std::string dovecot = "NO [AUTHENTICATIONFAILED] Authentication failed.";
            const auto at = line.find(dovecot);
            return at == std::string::npos ? line : line.substr(0, at) + answer + "\r\n";
        });
    }
    save("INBOX", "hello");
    setServerPassword("changed-elsewhere");
    auto clock = std::make_shared<VirtualClock>();
    startSession(clock);
    ASSERT_TRUE(eventually([&] { return session->state().kind != SyncState::Kind::idle &&
                                        session->state().kind != SyncState::Kind::syncing; }));
    const SyncState refused = session->state();
    ASSERT_TRUE(clock->waitForSleep(30));
    setServerPassword(DovecotServer::password());

    if (refusal.credentialRefused) {
        EXPECT_EQ(refused.kind, SyncState::Kind::authFailed) << refused.message;
        EXPECT_NE(refused.message.find(refusal.shown), std::string::npos) << refused.message;
        // The loop's own schedule does not send the refused password again: it looks, and
        // waits out the rest of the gate's pause...
        clock->clearSleeps();
        clock->advance(30);
        ASSERT_TRUE(eventually([&] {
            return session->completedCycles() > 0 ||
                   (clock->waitForSleep(AuthGate::firstPause - 30, 0ms) && session->loopWaiting());
        }));
        EXPECT_EQ(session->completedCycles(), 0u);
        // ...but the user's Sync now tries once, at once.
        session->checkNow();
    } else {
        EXPECT_EQ(refused.kind, SyncState::Kind::offline) << "a temporary refusal shows as a sign-in to fix";
        EXPECT_NE(refused.message.find(refusal.shown), std::string::npos) << refused.message;
        // Tried again on the loop's schedule, with no user action.
        clock->advance(30);
    }
    ASSERT_TRUE(eventually([&] { return session->completedCycles() > 0; }));
    EXPECT_EQ(session->state(), SyncState::idle());
    // Push, which met the same refusal, does not wait out its pause either.
    if (refusal.credentialRefused) {
        EXPECT_TRUE(eventually([&] { return session->pushActive(); })) << "push waited out its pause";
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, SignInRefusal,
                         ::testing::Values(Refusal{"WrongPassword", nullptr, "Authentication failed.", true},
                                           Refusal{"Unavailable", "NO [UNAVAILABLE] Temporary authentication failure.",
                                                   "Temporary authentication failure.", false},
                                           Refusal{"ServerBug", "NO [SERVERBUG] Internal error occurred.",
                                                   "Internal error occurred.", false},
                                           // Many servers answer a wrong password so.
                                           Refusal{"NoReason", "NO Sign-in did not work.", "Sign-in did not work.", true}),
                         [](const ::testing::TestParamInfo<Refusal>& info) { return info.param.name; });

}  // namespace
