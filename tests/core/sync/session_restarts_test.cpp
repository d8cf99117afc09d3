// An account whose session is made anew (its settings change, over and over) against
// servers that take connections and never answer, on virtual time: the account's
// connection attempts stay paced across its sessions, a new name alone restarts nothing,
// and a send cut short by a settings change says so.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "../../support/Eventually.h"
#include "AcceptingServer.h"
#include "VirtualClock.h"
#include "accounts/Keychain.h"
#include "mime/OutgoingMessage.h"
#include "net/MailError.h"
#include "sync/MailService.h"

using namespace nimbra;
using nimbra::testing::eventually;
using nimbra::testing::AcceptingServer;

namespace {

class SessionRestarts : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("tandor-restarts-" + std::to_string(getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        store = std::make_shared<Store>(dir, vclock);
        account.id = "acct-1";
        account.email = "me@example.com";
        account.username = "me";
        account.server = {"127.0.0.1", imap.port(), TransportSecurity::none, "127.0.0.1", smtp.port(),
                          TransportSecurity::none};
        store->save(account);
        keychain.set("secret", account.passwordKey());
        MailServiceEnvironment environment;
        environment.clock = vclock;
        service = std::make_unique<MailService>(store, 5, keychain, environment);
    }
    void TearDown() override {
        service.reset();
        store.reset();
        std::filesystem::remove_all(dir);
    }

    std::shared_ptr<nimbra::testing::VirtualClock> vclock = std::make_shared<nimbra::testing::VirtualClock>();
    AcceptingServer imap, smtp;  // silent: a client waits for its greeting until it gives up
    std::filesystem::path dir;
    std::shared_ptr<Store> store;
    Account account;
    Keychain keychain = Keychain::inMemory();
    std::unique_ptr<MailService> service;
};

}  // namespace

// Sessions made and stopped over and over never connect over and over: a connection
// dropped before it signed in pauses the account's next attempt, and the pause outlives
// the session. While time stands still, no new session connects at all.
TEST_F(SessionRestarts, SessionsMadeAgainAndAgainDoNotConnectAgainAndAgain) {
    service->start();
    ASSERT_TRUE(eventually([&] { return imap.accepted() >= 1; }));
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        vclock->clearSleeps();
        const auto before = imap.accepted();
        account.username = round % 2 ? "me" : "me-too";
        service->update(account);
        // Settled: the new session has connected, or waits for the pause to pass.
        ASSERT_TRUE(eventually([&] {
            return imap.accepted() > before || vclock->waitForSleep(ConnectPacer::pauseAfter(1), std::chrono::milliseconds(0));
        }));
    }
    EXPECT_LE(imap.accepted(), 2u) << "each new session connected again at once";

    // Once the pause is over the loop tries again: one attempt.
    const auto before = imap.accepted();
    vclock->advance(ConnectPacer::pauseAfter(1));
    EXPECT_TRUE(eventually([&] { return imap.accepted() == before + 1; }));
}

// A new label or sender name changes nothing about how the account connects: its session
// and connections stay. A change of the user name makes a new session.
TEST_F(SessionRestarts, OnlyAChangeOfHowItConnectsMakesANewSession) {
    service->start();
    const auto session = service->session(account.id);
    ASSERT_NE(session, nullptr);
    Account named = account;
    named.label = "Personal";
    named.displayName = "Me Myself";
    named.colorIndex = 3;
    service->update(named);
    EXPECT_EQ(service->session(account.id).get(), session.get());
    EXPECT_EQ(store->accounts().at(0), named);

    named.username = "me-too";
    service->update(named);
    EXPECT_NE(service->session(account.id).get(), session.get());
    EXPECT_EQ(service->session(account.id)->account().username, "me-too");
}

// A send under way when the account's settings change is stopped, and its error says so
// rather than blaming the server.
TEST_F(SessionRestarts, ASendCutShortByASettingsChangeSaysWhy) {
    store->syncFolders(account.id, {{"INBOX", "INBOX", FolderRole::inbox}, {"Sent", "Sent", FolderRole::sent}});
    service->start();
    OutgoingMessage message(Address{"Me", "me@example.com"});
    message.to = {{"Ann", "ann@example.com"}};
    message.subject = "Hello";
    message.text = "Hi";
    auto sending = std::async(std::launch::async, [&] { return service->send(message, account.id, 0); });
    ASSERT_TRUE(eventually([&] { return smtp.accepted() >= 1; }));
    Account moved = account;
    moved.server.smtpHost = "localhost";
    service->update(moved);
    try {
        sending.get();
        FAIL() << "the send went through";
    } catch (const MailError& e) {
        EXPECT_STREQ(e.what(), MailService::sendStoppedBySettings);
    }
}
