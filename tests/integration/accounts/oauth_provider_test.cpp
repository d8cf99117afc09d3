// Browser sign-in and token refresh against a fake provider on loopback (HTTPS with the
// test CA); the browser leg is driven with curl.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "ChildProcess.h"
#include "accounts/MemoryKeychainBackend.h"
#include "accounts/OAuth.h"
#include "net/MailError.h"
#include "oauth_test_support.h"
#include "sync/AuthGate.h"

using namespace nimbra;
using namespace nimbra::testing;
namespace fs = std::filesystem;

namespace {

// One web server plays the provider for the whole suite, while each test gets a new keychain.
// Tests steer the server through small mode files in its web directory and learn what it was asked
// from its log.
class FakeProvider : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = makeTempDir("tandor-oauth");
        fs::create_directories(dir_ / "web");
        // Comes before the server, which is started with the paths of this certificate and key.
        runCommand({std::string(TANDOR_SCRIPTS_DIR) + "/test-servers/test-ca", (dir_ / "ca").string(), "oauth.test"});
        server_ = std::make_unique<ChildProcess>(std::vector<std::string>{
            "/usr/bin/python3", std::string(TANDOR_SCRIPTS_DIR) + "/test-servers/fake-web.py", (dir_ / "web").string(),
            (dir_ / "ca/server.crt").string(), (dir_ / "ca/server.key").string()});
    }
    static void TearDownTestSuite() {
        server_.reset();
        fs::remove_all(dir_);
    }
    // The web directory outlives each test, so a mode left by the one before would otherwise
    // change the answers of the next.
    void SetUp() override {
        fs::remove(dir_ / "web/authorize-mode");
        fs::remove(dir_ / "web/token-mode");
    }

    // In curl's connect-to form: requests for oauth.test:443 go to the local port, while the URL
    // and the name checked in the certificate stay oauth.test.
    static std::string connectTo() { return "oauth.test:443:127.0.0.1:" + server_->value("WEB_PORT"); }
    static std::string ca() { return (dir_ / "ca/ca.crt").string(); }

    OAuth make(std::shared_ptr<Clock> clock = nullptr, double timeout = 10) {
        OAuthOptions options;
        options.http = std::make_shared<HttpClient>(HttpClient::Options{ca(), {connectTo()}});
        options.clock = std::move(clock);
        options.signInTimeout = timeout;
        // Starts from the real endpoint of the kind and replaces just the two URLs, so that
        // whatever else differs between the kinds is still exercised. A kind without an endpoint
        // is passed on as such.
        options.endpoints = [](AuthKind kind) -> std::optional<OAuthEndpoint> {
            auto endpoint = OAuthEndpoint::forKind(kind);
            if (!endpoint) return endpoint;
            endpoint->authorize = "https://oauth.test/authorize";
            endpoint->token = "https://oauth.test/token";
            return endpoint;
        };
        return OAuth(keychain_, options);
    }

    // The browser: follows the authorization page's redirect back to the loopback listener.
    OAuth::OpenURL browser() {
        return [this](const std::string& url) {
            // Runs on its own thread because curl ends only after the loopback listener has
            // answered, and signIn can wait for that redirect only once this callback has
            // returned. The URL is copied for the thread, and assigning a new jthread first joins
            // the previous one.
            curl_ = std::jthread([url] {
                runCommand({"curl", "-s", "-L", "--max-time", "10", "--cacert", ca(), "--connect-to", connectTo(), url});
            });
        };
    }

    // Counts lines, one for each token request. The log is never cleared between tests, so a
    // caller must compare with an earlier count.
    static int tokenRequests() {
        const std::string log = readFile(dir_ / "web/token-requests.log");
        return static_cast<int>(std::count(log.begin(), log.end(), '\n'));
    }
    static void setMode(const char* file, const char* mode) {
        std::ofstream(dir_ / "web" / file) << mode;
    }

    // Returns the error text, or "(signed in)" if no error came, so that an unexpected success
    // shows up as a plain mismatch in the caller's comparison.
    std::string signInError(AuthKind kind, OAuth::OpenURL open, double timeout = 10) {
        OAuth oauth = make(nullptr, timeout);
        try {
            oauth.signIn(kind, {"test-client", ""}, "tess.ter@example.test", open);
        } catch (const MailError& e) {
            return e.what();
        }
        return "(signed in)";
    }

    Account account() const {
        Account a;
        a.id = "ACC-1";
        a.email = "tess.ter@example.test";
        a.auth = AuthKind::oauthGoogle;
        return a;
    }

    Keychain keychain_ = Keychain::inMemory();
    // Joined when the test object is destroyed, which is before the suite teardown removes the
    // server and directory that the thread uses.
    std::jthread curl_;
    static inline fs::path dir_;
    static inline std::unique_ptr<ChildProcess> server_;
};

}  // namespace

TEST_F(FakeProvider, ScriptedSignInStoresTokens) {
    for (AuthKind kind : {AuthKind::oauthGoogle, AuthKind::oauthMicrosoft}) {  // 127.0.0.1 and localhost
        OAuth oauth = make();
        OAuthTokens tokens = oauth.signIn(kind, {"test-client", ""}, "tess.ter@example.test", browser());
        EXPECT_EQ(tokens.accessToken, "access-1");
        EXPECT_EQ(tokens.refreshToken, "refresh-1");
        EXPECT_EQ(tokens.email, "tess.ter@example.test");
        oauth.store(tokens, account());
        auto stored = oauth.storedTokens(account());
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->accessToken, "access-1");
        // The lifetime is about an hour from now; the 30 seconds either way allow for the time the
        // sign-in itself took.
        EXPECT_NEAR(stored->expiry.timeIntervalSince(Date::now()), 3600, 30);
        // With nearly an hour left the stored token is handed out as it is, without a refresh.
        EXPECT_EQ(oauth.accessToken(account(), {"test-client", ""}), "access-1");
    }
}

TEST_F(FakeProvider, RefusalsAndTimeOutGiveTheirTexts) {
    setMode("authorize-mode", "deny");
    EXPECT_EQ(signInError(AuthKind::oauthGoogle, browser()), "Sign-in failed: Sign-in was cancelled.");
    // A redirect with a forged state does not end the wait; when it runs out, the mismatch is told.
    setMode("authorize-mode", "wrong-state");
    // The wait runs to its end in this case, so it is cut to 3 seconds; that still leaves curl
    // time to deliver the forged redirect.
    EXPECT_EQ(signInError(AuthKind::oauthGoogle, browser(), 3),
              "Sign-in failed: The sign-in response did not match this request.");
    // This opener does nothing, so no redirect ever arrives and the plain time-out text is
    // expected in place of the mismatch.
    EXPECT_EQ(signInError(AuthKind::oauthGoogle, [](const std::string&) {}, 1), "Sign-in failed: Sign-in timed out.");
}

TEST_F(FakeProvider, ConcurrentRefreshesMakeOneTokenRequest) {
    auto clock = std::make_shared<FakeClock>(Date::now().secondsSince1970);
    OAuth oauth = make(clock);
    const OAuthClient client{"test-client", ""};
    // The expiry is reckoned from the same clock that OAuth was given, which makes the seconds
    // left exact enough to test the limit itself.
    auto storeWithLeft = [&](double seconds) {
        oauth.store({"stale", "refresh-1", clock->now().adding(seconds), "tess.ter@example.test"}, account());
    };

    // One second above the limit: with 121 seconds left the old token is still used and no request
    // is made. With 120 left, as below, it must be refreshed.
    storeWithLeft(121);
    int before = tokenRequests();
    EXPECT_EQ(oauth.accessToken(account(), client), "stale");
    EXPECT_EQ(tokenRequests(), before);

    storeWithLeft(120);
    // Sized beforehand, so each thread writes to an element of its own and nothing is moved. The
    // inner block ends by joining the threads, which must happen before the results and the log
    // are read.
    std::vector<std::string> results(5);
    {
        std::vector<std::jthread> callers;
        for (auto& r : results) callers.emplace_back([&] { r = oauth.accessToken(account(), client); });
    }
    // Five callers, one request: the others have to share the outcome of the refresh under way or
    // find the new token already stored.
    EXPECT_EQ(tokenRequests(), before + 1);
    for (const auto& r : results) EXPECT_EQ(r, results.front());
    EXPECT_NE(results.front(), "stale");
    auto stored = oauth.storedTokens(account());
    EXPECT_EQ(stored->accessToken, results.front());
    EXPECT_EQ(stored->refreshToken, "refresh-1");  // kept: the reply had none
}

// A rate limit or an outage is an ordinary failure, told as the sign-in service's (the
// mail server was never asked); a refused grant means signing in again.
TEST_F(FakeProvider, RateLimitIsAnOrdinaryFailureAndRefusedGrantMeansSignInAgain) {
    auto clock = std::make_shared<FakeClock>(Date::now().secondsSince1970);
    OAuth oauth = make(clock);
    // Expires at the clock's present moment, so every call needs a refresh. A failed one must
    // leave the tokens in place, as the second status relies on the same entry.
    oauth.store({"stale", "refresh-1", clock->now(), std::nullopt}, account());
    for (const char* status : {"429", "503"}) {
        setMode("token-mode", status);
        try {
            (void)oauth.accessToken(account(), {"test-client", ""});
            FAIL();
        } catch (const MailError& e) {
            EXPECT_FALSE(nimbra::refusesCredential(e));
            EXPECT_EQ(e.what(), "The sign-in service at oauth.test is unavailable (" + std::string(status) + ").");
        }
    }
    setMode("token-mode", "");
    // The refresh token is the one the fake provider refuses. The tokens are stored without an
    // address, so the one in the expected text has to come from the account.
    oauth.store({"stale", "revoked", clock->now(), std::nullopt}, account());
    try {
        (void)oauth.accessToken(account(), {"test-client", ""});
        FAIL();
    } catch (const MailError& e) {
        EXPECT_STREQ(e.what(), "Sign-in failed: Sign in to tess.ter@example.test again.");
    }
}
