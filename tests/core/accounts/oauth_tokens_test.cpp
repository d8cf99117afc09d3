/*
 * Exercises the life of stored OAuth tokens. accessToken() reads the saved set from the keychain,
 * hands out the token while it has enough time left, and otherwise refreshes it at the token
 * endpoint and saves the new set. The clock is fake and the HTTP replies are scripted, so expiry
 * times come out exact. Much of the file is about failures: which ones ask the user to sign in
 * again, which are left for a later try, and that a failed refresh keeps the old set. The rest
 * covers reading token replies, ID tokens, saved clients and the JSON form.
 */
#include <gtest/gtest.h>

#include <thread>

#include "accounts/MemoryKeychainBackend.h"
#include "accounts/OAuth.h"
#include "accounts/OAuthClients.h"
#include "net/MailError.h"
#include "oauth_test_support.h"
#include "platform/Base64.h"
#include "sync/AuthGate.h"

using namespace nimbra;
using namespace nimbra::testing;

namespace {

// A whole number of seconds since 1970. Sums such as kNow + 12.5 are exact in a double, so expiry
// times can be compared with EXPECT_EQ.
constexpr double kNow = 1'800'000'000;

Account googleAccount() {
    Account a;
    a.id = "A1";
    a.email = "ann@example.com";
    a.auth = AuthKind::oauthGoogle;
    return a;
}

// Builds the three dot-separated pieces of an ID token. Only the middle one varies: it is the
// base64url form of the claims, which the tests pass as JSON text.
std::string idToken(const std::string& claims) {
    return "eyJhbGciOiJSUzI1NiJ9." + base64::encodeURL(claims) + ".c2lnbmF0dXJl";
}

// The test and the OAuth object share the backend and the clock, so a test can break the keychain
// or count time from kNow while OAuth uses them. Keychain is built from backend and must stay
// declared after it.
struct OAuthTokensTest : ::testing::Test {
    std::shared_ptr<MemoryKeychainBackend> backend = std::make_shared<MemoryKeychainBackend>();
    Keychain keychain{backend};
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(kNow);
    Account account = googleAccount();
    OAuthClient client{"cid", "secret"};

    OAuth make(std::shared_ptr<HttpClient> http) {
        OAuthOptions options;
        options.http = std::move(http);
        options.clock = clock;
        return OAuth(keychain, options);
    }
    // Saves a set under the key accessToken() reads, expiring secondsLeft after the fake present.
    // Zero means it expires right now, which forces a refresh. It goes through the keychain, so it
    // must run before a test sets a backend failure.
    void storeTokens(double secondsLeft, std::optional<std::string> email = "ann@example.com") {
        OAuthTokens t{"old-access", "old-refresh", Date{kNow + secondsLeft}, std::move(email)};
        keychain.set(json::Json(t).dump(), account.oauthKey());
    }
    // Dereferences what get() returns, so a set must have been stored and the keychain must be
    // readable at that moment.
    OAuthTokens stored() {
        return json::parse(*keychain.get(account.oauthKey())).get<OAuthTokens>();
    }
};

}  // namespace

// Pins the margin: with 121 seconds left the stored token is returned without a request, with 120
// it is already replaced. The margin keeps a token from running out shortly after it is handed
// over.
TEST_F(OAuthTokensTest, RefreshesAtExactly120SecondsButNotAt121) {
    auto http = std::make_shared<ScriptedHttp>(
        [](const HttpRequest&) { return reply(200, R"({"access_token":"new-access","expires_in":3599})"); });
    OAuth oauth = make(http);

    storeTokens(121);
    EXPECT_EQ(oauth.accessToken(account, client), "old-access");
    EXPECT_TRUE(http->requests().empty());

    storeTokens(120);
    EXPECT_EQ(oauth.accessToken(account, client), "new-access");
    const auto requests = http->requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& request = requests[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.url, "https://oauth2.googleapis.com/token");
    // Pins the whole form, field order included. The secret is present because this client has
    // one.
    EXPECT_EQ(request.body, "client_id=cid&grant_type=refresh_token&refresh_token=old-refresh&client_secret=secret");

    OAuthTokens now = stored();
    EXPECT_EQ(now.accessToken, "new-access");
    EXPECT_EQ(now.refreshToken, "old-refresh");  // kept when the reply has none
    // The lifetime from the reply is counted from the fake clock, not from the old expiry: kNow +
    // 120 becomes kNow + 3599.
    EXPECT_EQ(now.expiry.secondsSince1970, kNow + 3599);
    EXPECT_EQ(now.email, "ann@example.com");  // no ID token: the stored address stays
}

// The 200 ms delay keeps the first refresh open while the other callers arrive, so they must join
// it rather than start their own. A caller that comes later finds the new set with an hour left
// and needs no request either.
TEST_F(OAuthTokensTest, ConcurrentCallersShareOneRefresh) {
    auto http = std::make_shared<ScriptedHttp>(
        [](const HttpRequest&) { return reply(200, R"({"access_token":"shared","refresh_token":"r2"})"); },
        std::chrono::milliseconds(200));
    OAuth oauth = make(http);
    storeTokens(10);

    // Sized before the threads start, so every thread writes to its own element and none of them
    // moves.
    std::vector<std::string> results(4);
    {
        // Each jthread joins when destroyed, so the closing brace of this block is where the test
        // waits for all callers.
        std::vector<std::jthread> callers;
        for (auto& result : results)
            callers.emplace_back([&] { result = oauth.accessToken(account, client); });
    }
    for (const auto& r : results) EXPECT_EQ(r, "shared");
    EXPECT_EQ(http->requests().size(), 1u);
    EXPECT_EQ(stored().refreshToken, "r2");
    // The reply names no lifetime, so 3600 seconds are assumed.
    EXPECT_EQ(stored().expiry.secondsSince1970, kNow + 3600);
}

// How a refused refresh is classed: only what is temporary is tried again later (an outage,
// a rate limit, a time-out, a service that says it is busy, a reply that is no answer);
// every other refusal asks the user to sign in again, since retrying it never gets anywhere.
TEST_F(OAuthTokensTest, OnlyTemporaryRefusalsAreRetried) {
    constexpr auto authFailed = MailError::Kind::authFailed;
    constexpr auto unavailable = MailError::Kind::notConfigured;
    const char* signInAgain = "Sign-in failed: Sign in to ann@example.com again.";
    // The service that failed is named: the mail server was never asked.
    auto down = [](int status) {
        return "The sign-in service at oauth2.googleapis.com is unavailable (" + std::to_string(status) + ").";
    };
    // The status is weighed before the body: 503, 500, 429 and 408 are outages whatever the body
    // says, and a 401 is a refusal even when the body is empty or blank. For a 400 the error code
    // decides, and an unknown code counts as a refusal.
    struct Case {
        long status;
        const char* body;
        MailError::Kind kind;
        std::string what;
        // The kind alone does not settle this. A 400 with temporarily_unavailable and an
        // unreadable 200 are both authFailed, yet neither may send the user to a new sign-in.
        bool refusesCredential;
    } cases[] = {
        // Refusals: a new sign-in is the only way on.
        {400, R"({"error":"invalid_grant","error_description":"Token has been expired or revoked."})", authFailed,
         signInAgain, true},
        {401, R"({"error":"invalid_client"})", authFailed, signInAgain, true},
        {400, R"({"error":"unauthorized_client","error_description":"The client may not use this grant."})",
         authFailed, signInAgain, true},
        {400, R"({"error":"invalid_scope"})", authFailed, signInAgain, true},
        {400, R"({"error":"unsupported_grant_type"})", authFailed, signInAgain, true},
        {400, R"({"error":"invalid_request","error_description":"Missing parameter"})", authFailed, signInAgain, true},
        {400, R"({"error":"interaction_required","error_description":"AADSTS50076: MFA required"})", authFailed,
         signInAgain, true},
        {400, R"({"error":"consent_required"})", authFailed, signInAgain, true},
        {403, R"({"error":"access_denied"})", authFailed, signInAgain, true},
        {400, R"({"error":"some_future_error"})", authFailed, signInAgain, true},
        {401, R"({})", authFailed, signInAgain, true},
        {401, "", authFailed, signInAgain, true},
        {401, " \r\n", authFailed, signInAgain, true},
        // Temporary: tried again later, with no new sign-in asked of the user.
        {400, R"({"error":"temporarily_unavailable","error_description":"Try again later."})", authFailed,
         "Sign-in failed: Try again later.", false},
        {503, R"({"error":"temporarily_unavailable"})", unavailable, down(503), false},
        {503, "<html>down</html>", unavailable, down(503), false},
        {500, "", unavailable, down(500), false},
        {429, R"({"error":"rate_limited"})", unavailable, down(429), false},
        {408, "", unavailable, down(408), false},
        {200, R"([1,2])", authFailed, "Sign-in failed: The sign-in service sent an unreadable reply.", false},
        {200, R"({})", authFailed, "Sign-in failed: The sign-in service sent an unreadable reply.", false},
        {200, R"({"token_type":"Bearer"})", authFailed, "Sign-in failed: The sign-in service sent an unreadable reply.",
         false},
    };
    for (const auto& c : cases) {
        auto http = std::make_shared<ScriptedHttp>([&](const HttpRequest&) { return reply(c.status, c.body); });
        OAuth oauth = make(http);
        // Puts back an expired set for each row, so that accessToken() has to ask the endpoint and
        // the check at the end of the pass has a known value to find.
        storeTokens(0);
        try {
            (void)oauth.accessToken(account, client);
            ADD_FAILURE() << c.status << " " << c.body;
        } catch (const MailError& e) {
            EXPECT_EQ(e.kind(), c.kind) << c.status << " " << c.body;
            EXPECT_EQ(e.what(), c.what) << c.status << " " << c.body;
            // What the account's session makes of it: a sign-in to fix, or a failure to retry.
            EXPECT_EQ(refusesCredential(e), c.refusesCredential) << c.status << " " << c.body;
        }
        EXPECT_EQ(stored().accessToken, "old-access") << "a failed refresh keeps the stored set";
    }
}

// A reply that is not JSON at all is no answer: the reader's error, tried again later.
TEST_F(OAuthTokensTest, NonJSONBodyIsTheReadersError) {
    // With 200 and 400 the body has to be read, so text that is not JSON surfaces as
    // json::DecodeError and not as a MailError. The HTML under a 503 in the table above never gets
    // that far.
    for (long status : {200L, 400L}) {
        auto http = std::make_shared<ScriptedHttp>([&](const HttpRequest&) { return reply(status, "not json"); });
        OAuth oauth = make(http);
        storeTokens(0);
        EXPECT_THROW((void)oauth.accessToken(account, client), json::DecodeError) << status;
    }
}

// A sign-in service that cannot be reached at all (its name not found, its port refused, a
// time-out) is named as such, in the account's words rather than the network library's,
// and the account is tried again later: the stored grant is not blamed.
TEST_F(OAuthTokensTest, AServiceThatCannotBeReachedIsNamed) {
    // Texts of the kind the network library produces for a name, a connection and a time-out
    // failure. All three must end in the same sentence, with none of their wording passed on.
    for (const char* why : {"Could not resolve host: oauth2.googleapis.com",
                            "Failed to connect to oauth2.googleapis.com port 443 after 0 ms: Couldn't connect to server",
                            "Operation timed out after 60000 milliseconds with 0 bytes received"}) {
        // The return type is spelled out because the body only throws. Without it the lambda would
        // return void and not fit the scripted reply.
        auto offline = std::make_shared<ScriptedHttp>([&](const HttpRequest&) -> HttpResponse { throw HttpError(why); });
        OAuth oauth = make(offline);
        storeTokens(0);
        try {
            (void)oauth.accessToken(account, client);
            ADD_FAILURE() << why;
        } catch (const MailError& e) {
            EXPECT_EQ(e.kind(), MailError::Kind::notConfigured) << why;
            EXPECT_STREQ(e.what(), "The sign-in service at oauth2.googleapis.com could not be reached.") << why;
            EXPECT_FALSE(refusesCredential(e)) << why;
        }
        EXPECT_EQ(stored().accessToken, "old-access");
    }
}

// All three cases must fail before the network. The scripted reply is there only so that a stray
// request gets recorded and shows up in the count at the end.
TEST_F(OAuthTokensTest, MissingOrUnreadableTokensMeanSigningInAgain) {
    auto http = std::make_shared<ScriptedHttp>([](const HttpRequest&) { return reply(200, "{}"); });
    OAuth oauth = make(http);
    auto expectSignInAgain = [&](const Account& a) {
        try {
            (void)oauth.accessToken(a, client);
            ADD_FAILURE();
        } catch (const MailError& e) {
            EXPECT_STREQ(e.what(), ("Sign-in failed: Sign in to " + a.email + " again.").c_str());
        }
    };
    expectSignInAgain(account);  // nothing stored
    // Valid JSON, but the refresh token and the expiry are missing. The decoding error must not
    // reach the caller, who sees the same request to sign in as for an empty keychain.
    keychain.set("{\"accessToken\":\"x\"}", account.oauthKey());
    expectSignInAgain(account);  // does not decode
    Account password = account;
    password.auth = AuthKind::password;
    expectSignInAgain(password);
    EXPECT_TRUE(http->requests().empty());
}

// A set that cannot be read is not a set that is missing. If the two were mixed up, the user would
// be told to sign in again although the grant is still stored.
TEST_F(OAuthTokensTest, LockedKeychainIsNotASignedOutAccount) {
    auto http = std::make_shared<ScriptedHttp>([](const HttpRequest&) { return reply(200, "{}"); });
    OAuth oauth = make(http);
    // With 1000 seconds left this token would be returned at once, so only the refused read can
    // make the call fail.
    storeTokens(1000);
    // Set after storeTokens(), which would otherwise be refused as well.
    backend->setFailure(KeychainFailure{2, "locked"});
    try {
        (void)oauth.accessToken(account, client);
        FAIL();
    } catch (const MailError& e) {
        EXPECT_EQ(e.kind(), MailError::Kind::notConfigured);
    }
}

// The failure is switched on inside the reply, after the old set was read and before the new one
// is saved. The call then throws the keychain's own message instead of returning a token that was
// never stored.
TEST_F(OAuthTokensTest, KeychainRefusalOnStoreIsPassedOnAndTokenWithheld) {
    auto http = std::make_shared<ScriptedHttp>(
        [&](const HttpRequest&) {
            backend->setFailure(KeychainFailure{-5, ""});  // reads before succeeded
            return reply(200, R"({"access_token":"new"})");
        });
    OAuth oauth = make(http);
    storeTokens(0);
    try {
        (void)oauth.accessToken(account, client);
        FAIL();
    } catch (const MailError& e) {
        EXPECT_STREQ(e.what(), "Could not save to your keyring.");
    }
}

// Calls requestTokens() directly to show what a reply may leave out and where the missing parts
// come from.
TEST_F(OAuthTokensTest, TokenReplyRules) {
    auto http = std::make_shared<ScriptedHttp>([](const HttpRequest& r) {
        // The code in the form selects the reply. "first" gets one without a refresh token and
        // with its lifetime as a string; any other gets a complete one.
        if (r.body.find("first") != std::string::npos) return reply(200, R"({"access_token":"a","expires_in":"90"})");
        return reply(200, R"({"access_token":"a","refresh_token":"r","expires_in":12.5,"id_token":")" +
                              idToken(R"({"email":"Ann@Example.COM"})") + "\"}");
    });
    OAuth oauth = make(http);
    const OAuth::Endpoint endpoint = *OAuthEndpoint::forKind(AuthKind::oauthGoogle);

    // With no refresh token in the reply and no previous set to take one from, access would end
    // with this token, so the reply is refused.
    try {
        (void)oauth.requestTokens(endpoint, {{"code", "first"}}, std::nullopt);
        FAIL();
    } catch (const MailError& e) {
        EXPECT_STREQ(e.what(), "Sign-in failed: The provider did not grant long-term access.");
    }
    // The same reply is accepted once there is a previous set, which supplies the refresh token
    // and the address. Its access token and expiry are not carried over.
    OAuthTokens previous{"p", "pr", Date{0}, "old@example.com"};
    auto kept = oauth.requestTokens(endpoint, {{"code", "first"}}, previous);
    EXPECT_EQ(kept.refreshToken, "pr");
    EXPECT_EQ(kept.expiry.secondsSince1970, kNow + 3600);  // a string lifetime is ignored
    EXPECT_EQ(kept.email, "old@example.com");

    // What the reply does contain replaces the previous values. A fractional lifetime is kept, and
    // the address from the ID token is put in lower case.
    auto fresh = oauth.requestTokens(endpoint, {{"code", "second"}}, previous);
    EXPECT_EQ(fresh.refreshToken, "r");
    EXPECT_EQ(fresh.expiry.secondsSince1970, kNow + 12.5);
    EXPECT_EQ(fresh.email, "ann@example.com");
}

// The email claim decides whenever it is a string: "ann" is no address, and preferred_username is
// then not tried. It is tried when email is absent or not a string, such as the number 7. Tokens
// with too few pieces, a bad encoding or a payload that is not an object give nothing instead of
// throwing.
TEST(OAuthIDToken, AddressClaims) {
    struct Case {
        std::string token;
        std::optional<std::string> email;
    } cases[] = {
        {idToken(R"({"email":"ANN@EXAMPLE.COM"})"), "ann@example.com"},
        {idToken(R"({"email":"ann","preferred_username":"ann@example.com"})"), std::nullopt},
        {idToken(R"({"preferred_username":"Bob@Contoso.com"})"), "bob@contoso.com"},
        {idToken(R"({"email":7,"preferred_username":"bob@contoso.com"})"), "bob@contoso.com"},
        {idToken(R"({"sub":"1"})"), std::nullopt},
        {"onlyonepiece", std::nullopt},
        {"a.!!!.c", std::nullopt},
        {"a." + base64::encodeURL("[1]") + ".c", std::nullopt},
        // A payload whose length is not a multiple of four is padded before decoding.
        {"x." + base64::encodeURL(R"({"email":"a@b.c"})") + ".", "a@b.c"},
    };
    // In the last row the 17 bytes of JSON encode to 23 characters, one short of a multiple of
    // four. Its empty third piece is accepted as well.
    for (const auto& c : cases) EXPECT_EQ(OAuth::email(c.token), c.email) << c.token;
}

// A saved client is used whole or not at all, so a saved ID is never paired with the built-in
// secret.
TEST(OAuthClients, SavedClientOrBuiltIn) {
    OAuthClients clients;
    // A kind for which nothing was set gives an empty client rather than an error. Callers find
    // out through isConfigured().
    EXPECT_EQ(clients.builtInClient(AuthKind::password), OAuthClient{});
    EXPECT_FALSE(clients.builtInClient(AuthKind::password).isConfigured());
    clients.setBuiltInClient({"builtin", "s"}, AuthKind::oauthGoogle);

    struct Case {
        // The JSON as saved, if any. Both fields must be present, but the secret may be empty, as
        // for a public client. An ID of blanks alone is rejected, while blanks around a real ID
        // are kept. Unknown fields are ignored.
        std::optional<std::string> saved;
        OAuthClient expected;
    } cases[] = {
        {std::nullopt, {"builtin", "s"}},
        {R"({"clientID":" mine ","clientSecret":""})", {" mine ", ""}},
        {R"({"clientID":"mine"})", {"builtin", "s"}},           // secret missing
        {R"({"clientID":" \t ","clientSecret":"x"})", {"builtin", "s"}},  // blank id
        {"not json", {"builtin", "s"}},
        {R"({"clientID":"mine","clientSecret":"x","extra":1})", {"mine", "x"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(clients.client(AuthKind::oauthGoogle, c.saved), c.expected) << c.saved.value_or("(none)");
    EXPECT_EQ(OAuthClients::settingsKey(AuthKind::oauthMicrosoft), "oauth.client.oauthMicrosoft");
}

// The saved form counts the expiry in seconds since 2001, while the tests above use seconds since
// 1970. The two differ by 978307200 seconds, so the conversion has to happen on both reading and
// writing.
TEST(OAuthTokensJSON, RoundTripAndOptionalEmail) {
    OAuthTokens t{"a", "r", Date::fromSince2001(1000.5), std::nullopt};
    json::Json j = t;
    // A missing address is left out when writing, and an explicit null reads back as missing.
    EXPECT_FALSE(j.contains("email"));
    EXPECT_EQ(j["expiry"], 1000.5);
    auto back = json::parse(R"({"accessToken":"a","refreshToken":"r","expiry":1000.5,"email":null})").get<OAuthTokens>();
    EXPECT_EQ(back.expiry.since2001(), 1000.5);
    EXPECT_EQ(back.email, std::nullopt);
    // The refresh token is required. This is the error accessToken() turns into a request to sign
    // in again when it meets such a stored set.
    EXPECT_THROW((void)json::parse(R"({"accessToken":"a","expiry":1})").get<OAuthTokens>(), json::DecodeError);
}
