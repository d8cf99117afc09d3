// Refused sign-in and stopping: a wrong password shows the sign-in failure and costs the
// server only a bounded number of logins; stop() is prompt in every phase.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "CommandGate.h"
#include "CuttingProxy.h"
#include "SyncFixture.h"
#include "VirtualClock.h"
#include "accounts/OAuth.h"
#include "mime/OutgoingMessage.h"
#include "platform/Base64.h"

using namespace nimbra;
using namespace nimbra::testing;
using namespace std::chrono_literals;

namespace {

class SessionFailure : public SyncFixture {
protected:
    // Makes the account one that signs in with a token from `tokenService` (at
    // oauth.test); the options carry the OAuth the session is to use.
    SessionOptions signInWithTokensFrom(std::shared_ptr<HttpClient> tokenService, std::shared_ptr<Clock> clock) {
        OAuthOptions oauthOptions;
        oauthOptions.http = std::move(tokenService);
        oauthOptions.clock = std::move(clock);
        oauthOptions.endpoints = [](AuthKind kind) -> std::optional<OAuthEndpoint> {
            auto endpoint = OAuthEndpoint::forKind(kind);
            if (endpoint) endpoint->token = "https://oauth.test/token";
            return endpoint;
        };
        SessionOptions options;
        options.oauth = std::make_shared<OAuth>(keychain, oauthOptions);
        account.auth = AuthKind::oauthGoogle;
        store->save(account);
        return options;
    }
};

}  // namespace

TEST_F(SessionFailure, WrongPasswordShowsSignInFailureAfterOneLogin) {
    auto clock = std::make_shared<VirtualClock>();
    const std::string wrong = "not-the-password";
    keychain.set(wrong, account.passwordKey());
    // The wrong password counted as it passes a plain relay, the moment it is sent: the
    // server logs a refusal only after its failure delay.
    const std::string plain = base64::encode(std::string(1, '\0') + user + std::string(1, '\0') + wrong);
    std::atomic<int> wrongSent = 0;
    CommandGate gate(server->starttlsPort(), [&](int, const std::string& line) {
        if (line.find(plain) != std::string::npos || line.find(wrong) != std::string::npos) ++wrongSent;
    });
    account.server.imapPort = gate.port();
    account.server.imapSecurity = TransportSecurity::none;  // a loopback peer may see the password
    store->save(account);

    startSession(clock);
    ASSERT_TRUE(eventually([&] { return session->state().kind == SyncState::Kind::authFailed; }));
    EXPECT_NE(session->state().message.find("Authentication failed"), std::string::npos) << session->state().message;
    EXPECT_EQ(wrongSent, 1);

    // Kicks, push retries and loop wake-ups over 50 virtual seconds do not sign in again:
    // after each, the loop and push are back in their waits before time moves on.
    for (int i = 0; i < 10; ++i) {
        session->kick();
        ASSERT_TRUE(resting(*clock, loopAndPush));
        clock->advance(5);
        ASSERT_TRUE(resting(*clock, loopAndPush));
    }
    EXPECT_EQ(wrongSent, 1) << "the other connections wait for the loop's sign-in, then send nothing";
    EXPECT_EQ(session->state().kind, SyncState::Kind::authFailed);

    // A corrected password is noticed without a restart, and the refused one is sent by
    // no task of the account once it has settled.
    keychain.set(DovecotServer::password(), account.passwordKey());
    session->kick();
    ASSERT_TRUE(eventually([&] { return session->completedCycles() > 0; }));
    EXPECT_EQ(session->state(), SyncState::idle());
    ASSERT_TRUE(eventually(
        [&] { return session->loopWaiting() && session->pushActive() && !session->olderMailRunning(); }));
    EXPECT_EQ(wrongSent, 1) << "the refused password was sent again";
}

// A token service that refuses to renew the stored grant is asked once: the account asks
// the user to sign in again and sends that grant nowhere after it, not on its own
// schedule, not when the user checks for mail, not for a send. A new sign-in, which
// stores another grant, lets it ask again.
TEST_F(SessionFailure, ARefusedTokenRenewalIsNotAskedAgainUntilTheUserSignsIn) {
    class RefusingTokenService : public HttpClient {
    public:
        HttpResponse perform(const HttpRequest&) const override {
            ++requests;
            return {400, R"({"error":"invalid_grant","error_description":"Token has been expired or revoked."})"};
        }
        mutable std::atomic<int> requests = 0;
    };
    auto clock = std::make_shared<VirtualClock>();
    auto tokenService = std::make_shared<RefusingTokenService>();
    const SessionOptions options = signInWithTokensFrom(tokenService, clock);
    const auto grant = [&](const std::string& refreshToken) {
        options.oauth->store(OAuthTokens{"access-" + refreshToken, refreshToken, Date{0}, std::nullopt}, account);
    };
    grant("first");

    startSession(clock, options);
    ASSERT_TRUE(eventually([&] { return session->state().kind == SyncState::Kind::authFailed; }));
    EXPECT_NE(session->state().message.find("again"), std::string::npos) << session->state().message;
    OutgoingMessage message(Address{"Me", account.email});
    message.to = {{"Ann", "ann@example.com"}};
    message.subject = "Hello";
    message.text = "Hi";
    for (int i = 0; i < 10; ++i) {
        session->kick();
        if (i % 3 == 0) session->checkNow();
        if (i % 4 == 0) {
            EXPECT_THROW(session->send(message), MailError);
        }
        ASSERT_TRUE(resting(*clock, loopAndPush));
        clock->advance(AuthGate::longestPause);
        ASSERT_TRUE(resting(*clock, loopAndPush));
    }
    EXPECT_TRUE(eventually([&] { return session->state().kind == SyncState::Kind::authFailed; }));
    EXPECT_EQ(tokenService->requests.load(), 1) << "the refused grant was sent again";

    grant("second");
    session->checkNow();
    EXPECT_TRUE(eventually([&] { return tokenService->requests.load() == 2; }));
}

// A token service that is down: the account says the sign-in service is unavailable,
// naming it, never that the mail server refused (it was never asked), and does not ask
// the user to sign in again.
TEST_F(SessionFailure, ATokenServiceThatIsDownIsNamedAndTheMailServerIsNotBlamed) {
    class DownTokenService : public HttpClient {
    public:
        HttpResponse perform(const HttpRequest&) const override { return {503, "<html>Service Unavailable</html>"}; }
    };
    auto clock = std::make_shared<VirtualClock>();
    const SessionOptions options = signInWithTokensFrom(std::make_shared<DownTokenService>(), clock);
    options.oauth->store(OAuthTokens{"access", "refresh", Date{0}, std::nullopt}, account);

    startSession(clock, options);
    ASSERT_TRUE(eventually([&] { return session->state().kind == SyncState::Kind::offline; }))
        << session->state().message;
    EXPECT_EQ(session->state().message, "The sign-in service at oauth.test is unavailable (503).");
}

TEST_F(SessionFailure, StopIsPromptWhileParkedAndIdling) {
    save("INBOX", "hello");
    startSession();
    ASSERT_TRUE(firstCycleDone());
    ASSERT_TRUE(eventually([&] { return session->pushActive(); }));
    // A stop that left the IDLE running would wait for its timer, 25 minutes away.
    EXPECT_TRUE(finishes([&] { session->stop(); }));
    EXPECT_FALSE(session->pushActive());
}

TEST_F(SessionFailure, StopIsPromptWhileSyncing) {
    fill("INBOX", 100);
    // The relay holds every download until the test lets it go: a stop that waited for the
    // reply to a download under way would wait for the relay.
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false, released = false;
    CommandGate gate(server->starttlsPort(), [&](int, const std::string& line) {
        const std::string command = line.substr(line.find(' ') + 1);
        if (!command.starts_with("FETCH ") && !command.starts_with("UID FETCH ")) return;
        std::unique_lock lock(mutex);
        held = true;
        changed.notify_all();
        changed.wait_for(lock, 2 * hangGuard, [&] { return released; });
    });
    account.server.imapPort = gate.port();
    account.server.imapSecurity = TransportSecurity::none;  // a plain relay on this machine
    store->save(account);

    startSession();
    std::unique_lock lock(mutex);
    EXPECT_TRUE(changed.wait_for(lock, hangGuard, [&] { return held; })) << "no download began";
    lock.unlock();
    // A cycle held this long shows as syncing.
    EXPECT_TRUE(eventually([&] { return session->state() == SyncState::syncing(); }));
    EXPECT_TRUE(finishes([&] { session->stop(); }));
    EXPECT_FALSE(session->olderMailRunning());
    lock.lock();
    released = true;
    changed.notify_all();
}

// The link drops every time in the middle of one message's body. The bodies that came
// whole before it are kept; after three failures that message is left out with its error
// kept, and the bodies after it arrive.
TEST_F(SessionFailure, ACutInsideOneBodyHoldsUpNoOtherBody) {
    const std::string marker = "CUT-THE-LINE-HERE";
    save("INBOX", "before");
    server->doveadm("save -u " + user + " -m INBOX",
                    "From: Bob <bob@example.com>\r\nTo: " + account.email +
                        "\r\nSubject: broken\r\nDate: Tue, 1 Jul 2025 10:52:37 +0200\r\nMessage-ID: <broken." + user +
                        "@example.com>\r\n\r\n" + std::string(20000, 'x') + marker + std::string(20000, 'y') + "\r\n");
    save("INBOX", "after");
    CuttingProxy proxy(server->starttlsPort(), marker);
    account.server.imapPort = proxy.port();
    account.server.imapSecurity = TransportSecurity::none;  // a loopback peer may see the password
    store->save(account);

    auto clock = std::make_shared<VirtualClock>();
    startSession(clock);
    auto bySubject = [&](const std::string& subject) {
        for (const MessageSummary& m : inboxMessages())
            if (m.subject == subject) return std::optional<MessageSummary>(m);
        return std::optional<MessageSummary>();
    };
    auto hasBody = [&](const std::string& subject) {
        const auto m = bySubject(subject);
        return m && store->messages({m->id}).at(0).hasBody;
    };
    // Each failed cycle waits before the next one; virtual time lets it go on at once.
    ASSERT_TRUE(eventually(
        [&] {
            clock->advance(600);
            return hasBody("before") && hasBody("after");
        }))
        << "cuts: " << proxy.cuts();
    EXPECT_EQ(proxy.cuts(), static_cast<int>(Store::maxFetchFailures));
    const auto broken = bySubject("broken");
    ASSERT_TRUE(broken);
    EXPECT_FALSE(store->messages({broken->id}).at(0).hasBody);
    session->stop();
    const std::string kept = capture("sqlite3 '" + (dir / "nimbra.sqlite").string() +
                                     "' \"SELECT body_failures || ' ' || body_error FROM messages WHERE id = " +
                                     std::to_string(broken->id) + "\"");
    EXPECT_EQ(kept.rfind("3 The mail server closed the connection", 0), 0u) << kept;
}

TEST_F(SessionFailure, ServersReasonForClosingReachesTheSyncState) {
    // doveadm kick makes Dovecot say "* BYE Server shutting down." on every connection of
    // the user, as a server going down for maintenance says why. One closed connection is
    // tried again quietly on a new one; while the server goes on closing them, the sync
    // state shows the server's own words.
    auto clock = std::make_shared<VirtualClock>();
    save("INBOX", "hello");
    startSession(clock);
    ASSERT_TRUE(firstCycleDone());
    std::jthread kicker([&](std::stop_token stop) {
        while (!stop.stop_requested()) {
            try {
                server->doveadm("kick " + user + " >/dev/null 2>&1");
            } catch (const std::exception&) {
                // nobody signed in at this moment
            }
            std::this_thread::sleep_for(20ms);
        }
    });
    const std::string reason = "The mail server closed the connection: Server shutting down.";
    std::string lastOffline;
    const bool shown = eventually(
        [&] {
            const SyncState state = session->state();
            if (state.kind == SyncState::Kind::offline) {
                if (state.message == reason) return true;
                lastOffline = state.message;
            }
            // The next attempt at once, as when the user asks for one.
            clock->advance(600);
            session->kick();
            return false;
        });
    kicker.request_stop();
    kicker.join();
    EXPECT_TRUE(shown) << "last offline text: " << lastOffline;
}
