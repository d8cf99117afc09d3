// Refused sign-in and stopping: a wrong password shows the sign-in failure and costs the
// server only a bounded number of logins; stop() is prompt in every phase.
#include <fstream>
#include <sstream>

#include "SyncFixture.h"
#include "VirtualClock.h"

using namespace nimbra;
using namespace nimbra::testing;
using namespace std::chrono_literals;

namespace {

using SessionFailure = SyncFixture;

std::chrono::milliseconds timeToStop(AccountSession& session) {
    const auto before = std::chrono::steady_clock::now();
    session.stop();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - before);
}

}  // namespace

TEST_F(SessionFailure, WrongPasswordShowsSignInFailureAfterOneLogin) {
    auto clock = std::make_shared<VirtualClock>();
    keychain.set("not-the-password", account.passwordKey());
    auto failedLogins = [&] {
        std::ifstream log(server->dir() + "/dovecot.log");
        std::string line;
        int count = 0;
        while (std::getline(log, line))
            if (line.find("auth failed") != std::string::npos && line.find("user=<" + user + ">") != std::string::npos) ++count;
        return count;
    };

    startSession(clock);
    ASSERT_TRUE(eventually([&] { return session->state().kind == SyncState::Kind::authFailed; }, 20s));
    EXPECT_NE(session->state().message.find("Authentication failed"), std::string::npos) << session->state().message;

    // Kicks, push retries and loop wake-ups over 50 virtual seconds do not sign in again.
    for (int i = 0; i < 10; ++i) {
        session->kick();
        clock->advance(5);
        std::this_thread::sleep_for(20ms);
    }
    // Dovecot logs a refusal only after its failure delay; under load that takes a while.
    ASSERT_TRUE(eventually([&] { return failedLogins() >= 1; }, 20s));
    std::this_thread::sleep_for(3s);
    const int logins = failedLogins();
    EXPECT_EQ(logins, 1) << "the other connections wait for the loop's sign-in, then send nothing";
    EXPECT_EQ(session->state().kind, SyncState::Kind::authFailed);

    // A corrected password is noticed without a restart.
    keychain.set(DovecotServer::password(), account.passwordKey());
    session->kick();
    ASSERT_TRUE(eventually([&] { return session->completedCycles() > 0; }, 20s));
    EXPECT_EQ(session->state(), SyncState::idle());
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(failedLogins(), 1) << "the refused password was sent again";
}

TEST_F(SessionFailure, StopIsPromptWhileParkedAndIdling) {
    save("INBOX", "hello");
    startSession();
    ASSERT_TRUE(firstCycleDone());
    ASSERT_TRUE(eventually([&] { return session->pushActive(); }));
    EXPECT_LT(timeToStop(*session), 1000ms);
    EXPECT_FALSE(session->pushActive());
}

TEST_F(SessionFailure, StopIsPromptWhileSyncing) {
    fill("INBOX", 10000);
    startSession();
    ASSERT_TRUE(eventually([&] { return session->state() == SyncState::syncing() || session->olderMailRunning(); }, 20s));
    EXPECT_LT(timeToStop(*session), 1000ms);
    EXPECT_FALSE(session->olderMailRunning());
}
