/*
 * Exercises browser sign-in: the local listener that catches the redirect, and OAuth::signIn(),
 * which opens an authorization URL, waits for the redirect and exchanges the code for tokens.
 * Traffic to the listener is real HTTP over the loopback interface, while the token endpoint is
 * played by ScriptedHttp. The Browser helper joins the two: its hook receives the URL from
 * signIn(), takes the state and redirect address out of it, and visits the listener from another
 * thread.
 */
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "../../support/Eventually.h"
#include "accounts/LoopbackReceiver.h"
#include "accounts/MemoryKeychainBackend.h"
#include "accounts/OAuth.h"
#include "net/QueryString.h"
#include "oauth_test_support.h"

using namespace nimbra;
using namespace nimbra::testing;

namespace {

// Uses a plain HttpClient, not the scripted one, so the request really reaches the listener. It
// throws HttpError when nothing accepts the connection, and some tests below rely on that.
HttpResponse get(const std::string& url) {
    HttpRequest request;
    request.url = url;
    request.timeout = 5;
    return HttpClient().perform(request);
}

// Returns decoded values by name. A name without a value maps to "", a repeated name keeps its
// last value, and a query that does not parse makes value() throw.
std::map<std::string, std::string> queryOf(const std::string& url) {
    std::map<std::string, std::string> out;
    const auto items = query::parse(url.substr(url.find('?') + 1));
    for (const auto& item : items.value()) out[item.name] = item.value.value_or("");
    return out;
}

}  // namespace

// Only the request line counts, and it need not be complete. Extra spaces are tolerated. A broken
// escape such as %zz voids the whole request, path included, rather than just the one parameter.
TEST(LoopbackReceiverRequests, ParsesTheRequestTarget) {
    struct Case {
        const char* head;
        const char* path;
        // Values are percent-decoded, so 4%2F0A reads as 4/0A. For a repeated name the last one
        // wins, even when it has no value: "a=1&a" leaves no parameter at all.
        LoopbackReceiver::Parameters parameters;
    } cases[] = {
        {"GET /?code=4%2F0A&state=s HTTP/1.1\r\nHost: x\r\n\r\n", "/", {{"code", "4/0A"}, {"state", "s"}}},
        {"GET /?a=1&a=2 HTTP/1.1\r\n", "/", {{"a", "2"}}},
        {"GET /?a=1&a HTTP/1.1\r\n", "/", {}},
        {"GET /favicon.ico HTTP/1.1\r\n", "/favicon.ico", {}},
        {"GET /?code=%zz HTTP/1.1\r\n", "", {}},
        {"GET", "", {}},
        {"", "", {}},
        {"GET   /?x=1   HTTP/1.1", "/", {{"x", "1"}}},
    };
    for (const auto& c : cases) {
        auto request = LoopbackReceiver::parseRequest(c.head);
        EXPECT_EQ(request.path, c.path) << c.head;
        EXPECT_EQ(request.parameters, c.parameters) << c.head;
    }
}

TEST(LoopbackReceiverRequests, ContentLengthCountsBytes) {
    const std::string page = LoopbackReceiver::response("Signed in");
    const auto split = page.find("\r\n\r\n");
    // The blank line that ends the headers is four bytes long, so the body starts at split + 4.
    // Its size() is in bytes, which is what Content-Length must state.
    const std::string body = page.substr(split + 4);
    EXPECT_NE(page.find("Content-Length: " + std::to_string(body.size()) + "\r\n"), std::string::npos);
    // rfind() with position 0 can only match at the very start, which makes it a prefix test.
    EXPECT_EQ(page.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
    EXPECT_NE(body.find("<h2>Signed in</h2>"), std::string::npos);
}

// Every visitor gets a page, but only the right path together with the right state settles the
// sign-in. The icon request, the wrong state and the wrong path must all leave the listener
// waiting for the real redirect.
TEST(LoopbackReceiverServing, RedirectBeforeTheWaitIsKeptAndLaterOnesChangeNothing) {
    LoopbackReceiver receiver("/", "st");
    const int port = receiver.start();
    const std::string base = "http://127.0.0.1:" + std::to_string(port);

    auto icon = get(base + "/favicon.ico");
    EXPECT_EQ(icon.status, 200);
    EXPECT_NE(icon.body.find("Sign-in did not finish"), std::string::npos);
    auto wrong = get(base + "/?code=evil&state=other");
    EXPECT_NE(wrong.body.find("Sign-in did not finish"), std::string::npos);
    auto otherPath = get(base + "/elsewhere?code=evil&state=st");
    EXPECT_NE(otherPath.body.find("Sign-in did not finish"), std::string::npos);

    // Goes through the name localhost, as the redirect address in a real sign-in does, and not
    // through the numeric address used above.
    auto good = get("http://localhost:" + std::to_string(port) + "/?code=c1&state=st");
    EXPECT_NE(good.body.find("Signed in"), std::string::npos);

    // The redirect has already arrived by now, so the wait must return the kept result instead of
    // waiting for a new one.
    auto parameters = receiver.waitForCallback(5);
    EXPECT_EQ(parameters.at("code"), "c1");
    // After the outcome the listener stops accepting.
    EXPECT_TRUE(eventually([&] {
        // Polled because the listener may need a moment to close. A request that still gets
        // through makes this pass return false, and the next one tries again.
        try {
            get(base + "/?code=c2&state=st");
            return false;
        } catch (const HttpError&) {
            return true;
        }
    }));
    // A second wait gives the same outcome, even if one of the c2 requests was still answered
    // while the listener was closing.
    EXPECT_EQ(receiver.waitForCallback(1).at("code"), "c1");
}

TEST(LoopbackReceiverServing, ReachableOverIPv6Loopback) {
    LoopbackReceiver receiver("/", "st");
    const int port = receiver.start();
    try {
        get("http://[::1]:" + std::to_string(port) + "/?state=st&code=six");
    } catch (const HttpError&) {
        // Only a failed connection skips the test. If the page was served, the code must arrive
        // like any other.
        GTEST_SKIP() << "no IPv6 loopback on this host";
    }
    EXPECT_EQ(receiver.waitForCallback(5).at("code"), "six");
}

TEST(LoopbackReceiverServing, TimeOutTexts) {
    {
        LoopbackReceiver receiver("/", "st");
        receiver.start();
        try {
            // Nobody visits, so the wait runs its full 0.3 seconds and ends with the plain
            // time-out text.
            receiver.waitForCallback(0.3);
            FAIL();
        } catch (const MailError& e) {
            EXPECT_STREQ(e.what(), "Sign-in failed: Sign-in timed out.");
        }
    }
    {
        LoopbackReceiver receiver("/", "st");
        const int port = receiver.start();
        get("http://127.0.0.1:" + std::to_string(port) + "/?error=access_denied&state=forged");
        // The visitor reported an error under the wrong state. That must not count as the user
        // cancelling: the wait goes on to its limit, and the message then names the mismatch
        // instead of the time-out.
        try {
            receiver.waitForCallback(0.3);
            FAIL();
        } catch (const MailError& e) {
            EXPECT_STREQ(e.what(), "Sign-in failed: The sign-in response did not match this request.");
        }
    }
}

namespace {

// Plays the browser: follows the authorization URL to the redirect URI with `answer`.
struct Browser {
    explicit Browser(std::string a) : answer(std::move(a)) {}
    std::string answer;  // query text; "{state}" is replaced by the request's state
    std::string opened;
    // Holds the page the visit received. A future from std::async waits for its task when
    // destroyed, so the visit is over before the Browser is gone.
    std::future<HttpResponse> visit;

    // The hook captures this, so the Browser must outlive the signIn() call it is handed to.
    OAuth::OpenURL open() {
        return [this](const std::string& url) {
            opened = url;
            auto q = queryOf(url);
            std::string target = answer;
            // The 7 is the length of "{state}". An answer without the placeholder is sent
            // unchanged.
            if (auto at = target.find("{state}"); at != std::string::npos) target.replace(at, 7, q["state"]);
            const std::string redirect = q["redirect_uri"] + "/?" + target;
            // The visit runs on its own thread so that the hook can return and signIn() can go on
            // to wait for the redirect. The address is captured by value because the local
            // variable is gone by then.
            visit = std::async(std::launch::async, [redirect] { return get(redirect); });
        };
    }
};

struct SignInTest : ::testing::Test {
    // The default token reply. make() reads this pointer when called, so a test that wants other
    // replies must replace it first.
    std::shared_ptr<ScriptedHttp> http = std::make_shared<ScriptedHttp>([](const HttpRequest&) {
        return reply(200, R"({"access_token":"at","refresh_token":"rt","expires_in":3600})");
    });
    Keychain keychain = Keychain::inMemory();

    OAuth make(double timeout = 5) {
        OAuthOptions options;
        options.http = http;
        options.signInTimeout = timeout;
        return OAuth(keychain, options);
    }
    // Returns the message of the MailError, or a fixed text when sign-in succeeds, so that a
    // comparison fails readably. Other exceptions pass through and fail the test.
    std::string failure(AuthKind kind, OAuthClient client, Browser& browser, double timeout = 5) {
        OAuth oauth = make(timeout);
        try {
            oauth.signIn(kind, client, "", browser.open());
        } catch (const MailError& e) {
            return e.what();
        }
        return "(no error)";
    }
};

}  // namespace

// Follows one successful sign-in and compares the authorization URL with the later token request,
// since the provider checks the second against the first.
TEST_F(SignInTest, ExchangesTheCodeWithTheSameRedirectAndVerifier) {
    Browser browser{"code=the-code&state={state}"};
    OAuth oauth = make();
    OAuthTokens tokens = oauth.signIn(AuthKind::oauthMicrosoft, {" id ", ""}, "ann@contoso.com", browser.open());
    EXPECT_EQ(tokens.accessToken, "at");
    EXPECT_EQ(tokens.refreshToken, "rt");
    // get() waits for the visiting thread and may be called only once on this future.
    EXPECT_NE(browser.visit.get().body.find("Signed in"), std::string::npos);

    auto q = queryOf(browser.opened);
    // Compares the raw text, so it also pins the order and the escaping of the first parameters.
    // The client ID goes out as given, spaces included, not trimmed.
    EXPECT_EQ(browser.opened.rfind("https://login.microsoftonline.com/common/oauth2/v2.0/authorize?client_id=%20id%20&redirect_uri=http://localhost:", 0), 0u)
        << browser.opened;
    EXPECT_EQ(q["login_hint"], "ann@contoso.com");
    EXPECT_EQ(q["code_challenge_method"], "S256");
    EXPECT_EQ(q["prompt"], "select_account");
    EXPECT_EQ(q["scope"], "https://outlook.office.com/IMAP.AccessAsUser.All https://outlook.office.com/SMTP.Send offline_access openid email");
    EXPECT_EQ(q["state"].size(), 24u);

    // ASSERT rather than EXPECT, because the next line reads element 0.
    ASSERT_EQ(http->requests().size(), 1u);
    auto form = *query::parse(http->requests()[0].body);
    std::map<std::string, std::string> fields;
    for (auto& item : form) fields[item.name] = *item.value;
    EXPECT_EQ(fields["redirect_uri"], q["redirect_uri"]);
    EXPECT_EQ(fields["code"], "the-code");
    EXPECT_EQ(fields["grant_type"], "authorization_code");
    // The verifier appears only in the exchange. Hashing it must give the challenge that went out
    // in the URL, which proves that both requests belong to one sign-in.
    EXPECT_EQ(OAuth::codeChallenge(fields["code_verifier"]), q["code_challenge"]);
    EXPECT_EQ(fields.count("client_secret"), 0u);  // a public client sends none
}

// The provider's description is preferred to its error code. access_denied, and an answer with
// neither code nor error, both read as a cancelled sign-in. No row brings a code, so the token
// endpoint is never asked.
TEST_F(SignInTest, ErrorAnswers) {
    struct Case {
        const char* answer;
        const char* what;
    } cases[] = {
        {"error=access_denied&state={state}", "Sign-in failed: Sign-in was cancelled."},
        {"error=server_error&error_description=Try%20later&state={state}", "Sign-in failed: Try later"},
        {"error=server_error&state={state}", "Sign-in failed: server_error"},
        {"state={state}", "Sign-in failed: Sign-in was cancelled."},
    };
    for (const auto& c : cases) {
        Browser browser{c.answer};
        EXPECT_EQ(failure(AuthKind::oauthGoogle, {"id", "s"}, browser), c.what) << c.answer;
    }
    EXPECT_TRUE(http->requests().empty());
}

// The browser brought a code, but the token endpoint refused to exchange it: the user reads
// a failed sign-in, never a mail server's refusal.
TEST_F(SignInTest, TokenEndpointRefusalsAreFailedSignIns) {
    // The text is the description if there is one, else the error code, else a fixed sentence. A
    // 200 whose body is JSON but not an object also fails the sign-in. Only the 503 changes the
    // kind, which marks it as not the credential's fault.
    struct Case {
        long status;
        const char* body;
        MailError::Kind kind;
        const char* what;
    } cases[] = {
        {400, R"({"error":"unauthorized_client","error_description":"The client may not use this grant."})",
         MailError::Kind::authFailed, "Sign-in failed: The client may not use this grant."},
        {400, R"({"error":"unauthorized_client"})", MailError::Kind::authFailed, "Sign-in failed: unauthorized_client"},
        {400, R"({"error":"invalid_grant"})", MailError::Kind::authFailed, "Sign-in failed: invalid_grant"},
        {401, R"({})", MailError::Kind::authFailed, "Sign-in failed: Sign-in failed."},
        {200, R"("no object")", MailError::Kind::authFailed,
         "Sign-in failed: The sign-in service sent an unreadable reply."},
        // An outage stays an ordinary failure: trying again later may work.
        {503, "<html>down</html>", MailError::Kind::notConfigured,
         "The sign-in service at oauth2.googleapis.com is unavailable (503)."},
    };
    for (const auto& c : cases) {
        // Must come before make(), which copies the pointer into the options.
        http = std::make_shared<ScriptedHttp>([&](const HttpRequest&) { return reply(c.status, c.body); });
        Browser browser{"code=the-code&state={state}"};
        OAuth oauth = make();
        try {
            (void)oauth.signIn(AuthKind::oauthGoogle, {"id", "s"}, "", browser.open());
            ADD_FAILURE() << c.body;
        } catch (const MailError& e) {
            EXPECT_EQ(e.kind(), c.kind) << c.body;
            EXPECT_STREQ(e.what(), c.what) << c.body;
        }
        // One request for each attempt: a refused exchange is not repeated.
        EXPECT_EQ(http->requests().size(), 1u) << c.body;
    }
}

// Both cases stop before the browser opens: password has no sign-in endpoint, and a client ID made
// only of blanks counts as none.
TEST_F(SignInTest, NotSetUpWithoutEndpointOrClientID) {
    Browser browser{"code=x&state={state}"};
    EXPECT_EQ(failure(AuthKind::password, {"id", ""}, browser), "Browser sign-in isn't set up in this copy of Tandor.");
    EXPECT_EQ(failure(AuthKind::oauthGoogle, {" \t", "s"}, browser), "Browser sign-in isn't set up in this copy of Tandor.");
    EXPECT_TRUE(browser.opened.empty());
}

TEST(OAuthPKCE, ChallengeAndRandomStrings) {
    // RFC 7636 appendix B.
    EXPECT_EQ(OAuth::codeChallenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
              "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
    // So long a string makes it very likely that a character from outside the 62 allowed would
    // show up. Two strings of 24 such characters practically never coincide, so the comparison
    // below is dependable.
    const std::string s = OAuth::randomString(5000);
    EXPECT_EQ(s.size(), 5000u);
    EXPECT_EQ(s.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"), std::string::npos);
    EXPECT_NE(OAuth::randomString(24), OAuth::randomString(24));
}
