// Accounts that keep failing cost their servers little: over ten minutes of virtual time,
// a token account whose sign-in service is down, a refused password, a server that takes
// connections and fails (before the sign-in or after it), and a server out of reach each
// make a handful of connections, whichever step of the sign-in fails; and a check for mail
// or a stop never waits for a knock at a server that is away.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <thread>

#include "../../support/Eventually.h"
#include "../../support/ThreadsAtRest.h"
#include "AcceptingServer.h"
#include "VirtualClock.h"
#include "accounts/Keychain.h"
#include "accounts/OAuth.h"
#include "sync/AccountSession.h"

using namespace nimbra;
using namespace std::chrono_literals;
using nimbra::testing::AcceptingServer;
using nimbra::testing::eventually;
using nimbra::testing::finishes;
using nimbra::testing::otherThreadsAtRest;
using nimbra::testing::VirtualClock;

namespace {

// Lines from a client until it hangs up, each handed to `answer`.
void readLines(int client, const std::function<void(const std::string&)>& answer) {
    std::string pending;
    char buffer[4096];
    for (ssize_t n; (n = recv(client, buffer, sizeof buffer, 0)) > 0;) {
        pending.append(buffer, static_cast<std::size_t>(n));
        for (std::size_t end; (end = pending.find("\r\n")) != std::string::npos; pending.erase(0, end + 2))
            answer(pending.substr(0, end));
    }
}

void say(int client, const std::string& text) { send(client, text.data(), text.size(), MSG_NOSIGNAL); }

// Counts the connections a peer is talking on, so a test can tell when all have ended.
struct Talking {
    std::atomic<int> open = 0, started = 0;
    std::function<void(int)> around(std::function<void(int)> talk) {
        return [this, talk = std::move(talk)](int client) {
            ++started;
            ++open;
            talk(client);
            shutdown(client, SHUT_RDWR);
            --open;
        };
    }
};

// Enough IMAP for a sign-in: a greeting, the capabilities, and a refusal of every sign-in.
void refusesSignIn(int client) {
    say(client, "* OK [CAPABILITY IMAP4rev1 AUTH=XOAUTH2] ready\r\n");
    readLines(client, [&](const std::string& line) {
        const std::string tag = line.substr(0, line.find(' '));
        const std::string command = line.substr(tag.size() + 1);
        if (command.starts_with("CAPABILITY"))
            say(client, "* CAPABILITY IMAP4rev1 AUTH=XOAUTH2\r\n" + tag + " OK done\r\n");
        else if (command.starts_with("LOGIN") || command.starts_with("AUTHENTICATE"))
            say(client, tag + " NO [AUTHENTICATIONFAILED] Authentication failed.\r\n");
        else
            say(client, tag + " BAD Not now\r\n");
    });
}

// Takes every sign-in and then refuses every command.
void failsAfterSignIn(int client) {
    say(client, "* OK [CAPABILITY IMAP4rev1 IDLE] ready\r\n");
    readLines(client, [&](const std::string& line) {
        const std::string tag = line.substr(0, line.find(' '));
        const std::string command = line.substr(tag.size() + 1);
        if (command.starts_with("CAPABILITY"))
            say(client, "* CAPABILITY IMAP4rev1 IDLE\r\n" + tag + " OK done\r\n");
        else if (command.starts_with("LOGIN"))
            say(client, tag + " OK Logged in\r\n");
        else
            say(client, tag + " NO [SERVERBUG] Not today\r\n");
    });
}

// Greets and then refuses every command, its capabilities too.
void failsEverything(int client) {
    say(client, "* OK ready\r\n");
    readLines(client, [&](const std::string& line) { say(client, line.substr(0, line.find(' ')) + " BAD Not today\r\n"); });
}

// A token endpoint that is down: every request gets 503.
void tokenServiceDown(int client) {
    std::string request;
    char buffer[4096];
    for (ssize_t n; (n = recv(client, buffer, sizeof buffer, 0)) > 0;) {
        request.append(buffer, static_cast<std::size_t>(n));
        const auto headersEnd = request.find("\r\n\r\n");
        if (headersEnd == std::string::npos) continue;
        std::size_t length = 0;
        if (const auto at = request.find("Content-Length: "); at != std::string::npos)
            length = std::stoul(request.substr(at + 16));
        if (request.size() >= headersEnd + 4 + length) break;
    }
    say(client, "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    shutdown(client, SHUT_WR);
    while (recv(client, buffer, sizeof buffer, 0) > 0) {
    }
}

class FailingAccountTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() / ("tandor-failing-" + std::to_string(getpid()) + "-" +
                                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        // Each case on a clock of its own: a sleep an earlier case asked for is not taken
        // for one of this case's.
        clock = std::make_shared<VirtualClock>();
        store = std::make_shared<Store>(dir, clock);
        account.id = "acct-1";
        account.email = "me@example.com";
        account.username = "me";
        account.server = {"127.0.0.1", 1, TransportSecurity::none, "127.0.0.1", 1, TransportSecurity::none};
    }
    void TearDown() override {
        if (session) session->stop();
        session.reset();
        store.reset();
        std::filesystem::remove_all(dir);
    }

    // Signs in with a password (refused when the server refuses every sign-in).
    SessionOptions withPassword() {
        account.auth = AuthKind::password;
        keychain.set("secret", account.passwordKey());
        return {};
    }
    // Signs in with a token whose access part has run out, renewed at `tokenURL`.
    SessionOptions withToken(const std::string& tokenURL) {
        account.auth = AuthKind::oauthGoogle;
        OAuthOptions oauthOptions;
        oauthOptions.clock = clock;
        oauthOptions.endpoints = [tokenURL](AuthKind kind) -> std::optional<OAuthEndpoint> {
            auto endpoint = OAuthEndpoint::forKind(kind);
            if (endpoint) endpoint->token = tokenURL;
            return endpoint;
        };
        SessionOptions options;
        options.oauth = std::make_shared<OAuth>(keychain, oauthOptions);
        options.oauth->store(OAuthTokens{"access", "refresh", Date{0}, std::nullopt}, account);
        return options;
    }
    void start(int imapPort, SessionOptions options) {
        account.server.imapPort = imapPort;
        store->save(account);
        session = std::make_unique<AccountSession>(account, store, keychain, clock, options);
        session->start();
    }

    // Moves virtual time on to `until`, from one sleeper's end to the next, each time once
    // the session is quiet: the loop parked, no connection talking, every thread of the
    // process blocked, and nothing on the clock changed over a few looks. A step taken while
    // a thread of the session was still on its way to a sleep would start that sleep late
    // and hide attempts it should have made; a thread a busy machine keeps waiting for a
    // core is not blocked, so no step is taken before it sleeps, and a storm shows whole.
    void runUntil(double until) {
        while (elapsed < until) {
            waitUntilQuiet();
            double step = until - elapsed;
            for (double left : clock->pendingSleeps())
                if (left > 0) step = std::min(step, left);
            clock->advance(step);
            elapsed += step;
        }
        waitUntilQuiet();
    }
    void waitUntilQuiet() {
        std::vector<double> last;
        int same = 0;
        ASSERT_TRUE(eventually([&] {
            auto now = clock->pendingSleeps();
            std::sort(now.begin(), now.end());
            const bool quiet = session->loopWaiting() && tokenTalking.open == 0 &&
                               std::all_of(now.begin(), now.end(), [](double l) { return l > 0; }) &&
                               otherThreadsAtRest();
            now.insert(now.end(), {double(imapTalking.open), double(imapTalking.started)});
            same = quiet && now == last ? same + 1 : 0;
            last = std::move(now);
            return same >= 4;
        }));
    }

    std::shared_ptr<VirtualClock> clock;
    std::filesystem::path dir;
    std::shared_ptr<Store> store;
    Account account;
    Keychain keychain = Keychain::inMemory();
    std::unique_ptr<AccountSession> session;
    double elapsed = 0;
    Talking imapTalking, tokenTalking;
};

}  // namespace

// Every road on which an account keeps failing: its server sees at most 15 connections in
// the first two minutes and 10 in ten minutes, knocks included, and the account says why.
// A failure of any step of the sign-in (the token service, the server's refusal) counts as
// a failed attempt, and a knock never ends a pause such a failure set.
TEST_F(FailingAccountTest, AFailingAccountConnectsAHandfulOfTimesInTenMinutes) {
    enum class Auth { password, tokenServiceDown, tokenServiceAway };
    enum class Server { lateThenRefusesSignIn, failsEverything, failsAfterSignIn, away };
    struct Road {
        const char* name;
        Auth auth;
        Server server;
        const char* sentence;  // the account's state at the end
    };
    const Road roads[] = {
        {"a token account, its server 5 s late, its token service down", Auth::tokenServiceDown,
         Server::lateThenRefusesSignIn, "The sign-in service at 127.0.0.1 is unavailable (503)."},
        {"a token account, its server 5 s late, its token service refusing connections", Auth::tokenServiceAway,
         Server::lateThenRefusesSignIn, "The sign-in service at 127.0.0.1 could not be reached."},
        {"a password account, its server 5 s late, the password refused", Auth::password,
         Server::lateThenRefusesSignIn, "Authentication failed."},
        {"a password account, a server that takes connections and fails", Auth::password, Server::failsEverything,
         nullptr},
        {"a password account, a server that fails every command after the sign-in", Auth::password,
         Server::failsAfterSignIn, nullptr},
        {"a token account, a server out of reach", Auth::tokenServiceDown, Server::away, nullptr},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        TearDown();
        SetUp();
        elapsed = 0;
        AcceptingServer tokens(tokenTalking.around(tokenServiceDown), road.auth == Auth::tokenServiceDown);
        const std::function<void(int)> talk = road.server == Server::failsEverything    ? failsEverything
                                              : road.server == Server::failsAfterSignIn ? failsAfterSignIn
                                                                                        : refusesSignIn;
        AcceptingServer imap(imapTalking.around(talk), road.server == Server::failsEverything ||
                                                           road.server == Server::failsAfterSignIn);
        const std::string tokenURL = "http://127.0.0.1:" + std::to_string(tokens.port()) + "/token";
        start(imap.port(), road.auth == Auth::password ? withPassword() : withToken(tokenURL));

        runUntil(5);
        if (road.server == Server::lateThenRefusesSignIn) imap.open();
        runUntil(120);
        const std::size_t inTwoMinutes = imap.accepted();
        runUntil(600);
        std::cout << road.name << ": " << inTwoMinutes << " connections in 120 s, " << imap.accepted()
                  << " in 600 s, " << tokens.accepted() << " token requests\n";
        EXPECT_LE(inTwoMinutes, 15u);
        EXPECT_LE(imap.accepted(), 10u);
        EXPECT_LE(tokens.accepted(), imap.accepted()) << "the token service was asked without a connection";
        if (road.server == Server::lateThenRefusesSignIn) {
            EXPECT_GE(imap.accepted(), 1u) << "the server, back after 5 s, was never asked";
        }
        const SyncState state = session->state();
        EXPECT_NE(state.kind, SyncState::Kind::idle);
        if (road.sentence) {
            EXPECT_EQ(state.message, road.sentence);
        }
        session->stop();
        session.reset();
    }
}

// A knock stuck in its name lookup (a resolver that never answers) holds nothing up: a
// check for mail tries at once, and a stop ends the session at once.
TEST_F(FailingAccountTest, CheckForMailAndStopNeverWaitForAKnock) {
    // A knock whose name lookup does not end until the test lets it.
    struct StuckLookup {
        std::mutex mutex;
        std::condition_variable_any changed;
        bool entered = false, released = false;
        void release() {
            std::lock_guard lock(mutex);
            released = true;
            changed.notify_all();
        }
    };
    enum class Action { checkForMail, stop };
    for (const Action action : {Action::checkForMail, Action::stop}) {
        SCOPED_TRACE(action == Action::checkForMail ? "check for mail" : "stop");
        TearDown();
        SetUp();
        auto stuck = std::make_shared<StuckLookup>();
        SessionOptions options = withPassword();
        options.knock = [stuck](const std::string&, int) {
            std::unique_lock lock(stuck->mutex);
            stuck->entered = true;
            stuck->changed.notify_all();
            stuck->changed.wait(lock, [&] { return stuck->released; });
            return false;
        };
        // Lets the lookup go only if the session is still waiting for it long after it
        // should have walked away, so that a failing run ends.
        std::jthread watchdog([stuck](std::stop_token stop) {
            std::unique_lock lock(stuck->mutex);
            stuck->changed.wait_for(lock, stop, 2 * nimbra::testing::hangGuard, [&] { return stuck->released; });
            lock.unlock();
            stuck->release();
        });
        AcceptingServer imap(imapTalking.around(refusesSignIn), false);
        start(imap.port(), options);
        // The first attempt is refused, and the loop sleeps; a second later it knocks.
        ASSERT_TRUE(eventually([&] { return session->loopWaiting() && session->state().kind == SyncState::Kind::offline; }));
        ASSERT_TRUE(clock->waitForSleep(1));
        clock->advance(1);
        {
            std::unique_lock lock(stuck->mutex);
            ASSERT_TRUE(stuck->changed.wait_for(lock, nimbra::testing::hangGuard, [&] { return stuck->entered; }));
        }
        if (action == Action::checkForMail) {
            imap.open();
            session->checkNow();
            EXPECT_TRUE(eventually([&] { return imap.accepted() >= 1; })) << "the check for mail waited for the knock";
        } else {
            EXPECT_TRUE(finishes([&] { session->stop(); })) << "the stop waited for the knock";
        }
        session->stop();
        session.reset();
        stuck->release();
    }
}
