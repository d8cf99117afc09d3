// The add-account sheet's steps over fake core services: the address rule, the lookup and
// what it chooses (browser or password, servers, the not-found fallback), both sign-in
// roads, the user's words for each failure, and the closing label.
#include <QGuiApplication>
#include <QSignalSpy>
#include <QtTest>
#include <mutex>

#include "net/MailError.h"
#include "net/TransportError.h"
#include "setup/AccountSetup.h"
#include "setup/SetupRules.h"

using namespace nimbra;
using namespace nimbra::app;

namespace {

// Only the IMAP host is chosen by the test. The SMTP host is derived from it, so "imap.gmail.com"
// gives "smtp.imap.gmail.com"; ports and security are fixed at 993 and 465 with TLS.
DiscoveredAccount found(Provider provider, AuthKind auth, const std::string& host) {
    DiscoveredAccount d;
    d.provider = provider;
    d.auth = auth;
    d.server = ServerConfig{host, 993, TransportSecurity::tls, "smtp." + host, 465, TransportSecurity::tls};
    return d;
}

// The core as the sheet sees it, recording every call. Runs on worker threads.
struct FakeCore {
    // Held by the service lambdas while they touch the containers below, because they can run on
    // worker threads.
    std::mutex mutex;
    // Empty by default, which the sheet sees as a lookup that found nothing. A test that needs
    // known servers has to set it before calling lookUp().
    std::optional<DiscoveredAccount> discovery;
    std::map<std::string, std::string> settings;
    // The client handed out when no saved one applies. Left as it is, it counts as not configured,
    // so a test of the browser road must fill it in or save a client in settings.
    OAuthClient builtIn;
    // A test sets tokens.email when the browser sign-in is to come back with an address other than
    // the typed one.
    OAuthTokens tokens{"access-1", "refresh-1", Date{0}, std::nullopt};
    // Null by default, so the matching step succeeds. A set pointer is rethrown inside that step,
    // which keeps the exact exception type that the sheet's failure texts depend on.
    std::exception_ptr signInError, verifyError, addError;
    std::vector<std::string> discovered;
    std::vector<std::pair<Account, Credential>> verified;
    std::map<std::string, std::string> secrets;
    std::vector<std::pair<std::string, std::string>> storedTokens;  // account email, access token
    std::vector<Account> added, updated;
    std::vector<std::string> openedFromSignIn;

    // Builds the callbacks the sheet is given. Each one captures this, so the FakeCore must stay
    // at its address and outlive the returned services.
    SetupServices services() {
        SetupServices s;
        s.discover = [this](const std::string& email) {
            std::lock_guard lock(mutex);
            discovered.push_back(email);
            return discovery;
        };
        s.setting = [this](const std::string& key) -> std::optional<std::string> {
            std::lock_guard lock(mutex);
            if (auto it = settings.find(key); it != settings.end()) return it->second;
            return std::nullopt;
        };
        // Stands in for reading the saved JSON: a saved text that contains "mine" yields the
        // client "mine", anything else falls back to builtIn. A test therefore picks the client by
        // what it puts into settings.
        s.client = [this](AuthKind, const std::optional<std::string>& saved) {
            if (saved && saved->find("mine") != std::string::npos) return OAuthClient{"mine", ""};
            return builtIn;
        };
        s.signIn = [this](AuthKind, const OAuthClient&, const std::string&, const SetupServices::OpenURL& open) {
            // The page is opened before the error is thrown, so a cancelled sign-in still goes
            // through the browser step first, as a real one would.
            open("https://accounts.example/authorize");
            if (signInError) std::rethrow_exception(signInError);
            return tokens;
        };
        s.storeTokens = [this](const OAuthTokens& t, const Account& a) {
            std::lock_guard lock(mutex);
            storedTokens.emplace_back(a.email, t.accessToken);
        };
        s.setSecret = [this](const std::string& value, const std::string& key) {
            std::lock_guard lock(mutex);
            secrets[key] = value;
        };
        s.verify = [this](const Account& a, const Credential& c) {
            std::lock_guard lock(mutex);
            // Recorded before the throw, so a refused attempt also leaves an entry in verified.
            // After a failure, look at secrets and added to see that nothing was kept, not at
            // verified.
            verified.emplace_back(a, c);
            if (verifyError) std::rethrow_exception(verifyError);
        };
        s.add = [this](const Account& a) {
            std::lock_guard lock(mutex);
            // Thrown before the push, so an account whose adding fails never shows up in added.
            if (addError) std::rethrow_exception(addError);
            added.push_back(a);
        };
        s.update = [this](const Account& a) {
            std::lock_guard lock(mutex);
            updated.push_back(a);
        };
        return s;
    }
};

// One sheet with its fake core and fake host. The mutex in FakeCore makes the struct impossible to
// copy or move, which keeps the this pointers held by the callbacks valid. The setup member comes
// last so that it is destroyed first, while the state its callbacks use still exists.
struct Sheet {
    FakeCore core;
    std::vector<Account> accounts;
    int reloads = 0;
    std::vector<std::string> opened, settingsOpened;
    std::unique_ptr<AccountSetup> setup;

    Sheet() {
        SetupHost host;
        // Returns a copy of the list as it is at the time of the call, so a test can still change
        // accounts after the sheet was built.
        host.accounts = [this] { return accounts; };
        host.reload = [this](std::function<void()> done) {
            ++reloads;
            // Runs the continuation at once, with no real reloading in between. The check is
            // needed because calling an empty std::function throws.
            if (done) done();
        };
        host.openURL = [this](const std::string& url) { opened.push_back(url); };
        host.openSettings = [this](const std::string& category) { settingsOpened.push_back(category); };
        setup = std::make_unique<AccountSetup>(core.services(), host);
    }

    // Chooses a tile, types the address and waits for the lookup.
    void lookUp(const QString& address, const QString& tile = "other") {
        // Same order as a user's: the tile, the address, then the lookup.
        setup->choose(tile);
        setup->setEmail(address);
        setup->findServers();
        // QTRY_COMPARE keeps the event loop running while it waits, which is how results from a
        // worker thread get back to the sheet. A plain QCOMPARE would look too early.
        QTRY_COMPARE(setup->working(), false);
    }
    // Starts the sign-in and waits until it has succeeded or failed. Tests that need to act while
    // it is still running call setup->signIn() directly instead.
    void signIn() {
        setup->signIn();
        QTRY_COMPARE(setup->working(), false);
    }
};

Account stored(const std::string& email) {
    Account a;
    a.id = "A-" + email;
    a.email = email;
    return a;
}

}  // namespace

// Makes the type known to Qt's meta-type system, so that a test table can carry exceptions through
// addColumn and QFETCH. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(std::exception_ptr)

class AccountSetupTest : public QObject {
    Q_OBJECT

private slots:
    // The rule these rows pin down is a loose one: at least one character before the first at sign
    // and a dot somewhere after it. Blanks around the address don't count against it.
    void addressRule_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("plain") << "ann@example.com" << true;
        QTest::newRow("blanks around") << " \tann@example.com  " << true;
        QTest::newRow("at first") << "@example.com" << false;
        // The dot in "ann.b" comes before the at sign and so doesn't help; "example" has none.
        QTest::newRow("no dot after at") << "ann.b@example" << false;
        // Passes because only the first at sign splits the address: what follows it is
        // "@example.com", which has a dot.
        QTest::newRow("two ats, dot after first") << "ann@@example.com" << true;
        QTest::newRow("no at") << "example.com" << false;
        QTest::newRow("empty") << "" << false;
    }
    void addressRule() {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(isValidEmail(text.toStdString()), valid);
    }

    // The enum values travel as int columns and are cast back in friendlyTexts(). The mailKind
    // column matters only in rows whose kind is mail; the others put 0 there.
    void friendlyTexts_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("mailKind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("useOAuth");
        QTest::addColumn<QString>("mapped");
        QTest::addColumn<QString>("expected");
        const int mail = int(SetupFailure::Kind::mail), conn = int(SetupFailure::Kind::connection),
                  other = int(SetupFailure::Kind::other);
        const int auth = int(MailError::Kind::authFailed), notConf = int(MailError::Kind::notConfigured),
                  proto = int(MailError::Kind::protocolError);
        // Starts with a blank because it is appended straight after the full stop of the sentence
        // before it.
        const QString connect =
            " Check your internet connection and the server settings below, or try again later.";
        // A notConfigured text is already written for the user and is shown word for word, here on
        // the browser road and further down on the password road.
        QTest::newRow("browser, not configured") << mail << notConf << "x@y.z is already added to Tandor." << true
                                                 << "gmail" << "x@y.z is already added to Tandor.";
        // Cancelling and timing out arrive as authFailed too, so on the browser road they are told
        // from a real refusal by their text. Changing those words where they are thrown would
        // change which sentence the user gets.
        QTest::newRow("browser, cancelled") << mail << auth << "Sign-in failed: Sign-in was cancelled." << true
                                            << "gmail" << "Sign-in didn't finish. Press the button to try again.";
        QTest::newRow("browser, timed out") << mail << auth << "Sign-in failed: Sign-in timed out." << true
                                            << "outlook" << "Sign-in didn't finish. Press the button to try again.";
        // With any text other than the cancelled and timed-out ones, the browser part is taken as
        // done and the mail server as the one that refused, hence the advice about the
        // administrator.
        QTest::newRow("browser, token refused")
            << mail << auth << "Sign-in failed: AUTHENTICATE failed" << true << "outlook"
            << "Outlook signed you in but refused mail access. If this is a work or school account, your "
               "administrator may need to allow Tandor or turn on IMAP.";
        QTest::newRow("password, no app-password page")
            << mail << auth << "Sign-in failed: no" << false << "other"
            << "The server didn't accept that user name and password. Check them, or ask your email provider whether "
               "IMAP access is turned on.";
        // The same failure as in the row above. Only the provider choice differs: one with an
        // app-password guide names the provider and points at the steps.
        QTest::newRow("password, app-password page")
            << mail << auth << "Sign-in failed: no" << false << "yahoo"
            << "Yahoo didn't accept that password. It needs an app password, not your normal Yahoo password. Follow "
               "the steps above to create one.";
        QTest::newRow("keyring on the password road")
            << mail << notConf << "Could not save to your keyring: it is locked. Unlock it and try again." << false << "gmail"
            << "Could not save to your keyring: it is locked. Unlock it and try again.";
        // The raw text has no full stop and gets one before the advice follows. Texts that already
        // end in one, as in the rows of signInFailuresAsTheUserReadsThem, must not end up with
        // two.
        QTest::newRow("protocol") << mail << proto << "Unexpected reply" << false << "gmail"
                                  << "Couldn't connect to imap.example.com. Unexpected reply." + connect;
        // Has useOAuth set to show that a connection failure reads the same on the browser road:
        // the sentence names the mail host, not the sign-in.
        QTest::newRow("system connection") << conn << 0 << "Connection refused" << true << "gmail"
                                           << "Couldn't connect to imap.example.com. Connection refused." + connect;
        // A failure that is neither mail nor connection is shown as it came, without any advice
        // about servers or the internet.
        QTest::newRow("store") << other << 0 << "The database is locked." << false << "gmail"
                               << "The database is locked.";
    }
    void friendlyTexts() {
        QFETCH(int, kind);
        QFETCH(int, mailKind);
        QFETCH(QString, text);
        QFETCH(bool, useOAuth);
        QFETCH(QString, mapped);
        QFETCH(QString, expected);
        const SetupFailure failure{SetupFailure::Kind(kind), MailError::Kind(mailKind), text.toStdString(), true, ""};
        // The optional is dereferenced without a check, so the mapped column may hold only raw
        // names that providerChoiceFromRaw() knows.
        const auto choice = *providerChoiceFromRaw(mapped.toStdString());
        QCOMPARE(QString::fromStdString(friendly(failure, useOAuth, choice, "imap.example.com")), expected);
    }

    // Only a refusal of the credential itself reads as a wrong password; a server that cannot
    // sign anyone in just now, or a connection that failed, says to try again and keeps
    // what the server or the system said.
    void signInFailuresAsTheUserReadsThem_data() {
        QTest::addColumn<std::exception_ptr>("error");
        QTest::addColumn<bool>("useOAuth");
        QTest::addColumn<QString>("expected");
        const QString wrong =
            "The server didn't accept that user name and password. Check them, or ask your email provider whether "
            "IMAP access is turned on.";
        // Builds a refusal as it comes from the server: its words plus the response code. An empty
        // code stands for a server that sent none.
        const auto refusal = [](const char* text, const char* code) {
            return std::make_exception_ptr(MailError::authFailed(text).withServerCode(code));
        };
        // The server's own words follow in curly quotes, with their punctuation left alone: "Try
        // later" stays without a full stop, while "Internal error occurred." keeps its own.
        const QString later = "imap.example.com couldn't sign you in just now. The server said: ";
        QTest::newRow("AUTHENTICATIONFAILED") << refusal("Authentication failed.", "AUTHENTICATIONFAILED") << false << wrong;
        QTest::newRow("AUTHORIZATIONFAILED") << refusal("Not allowed.", "AUTHORIZATIONFAILED") << false << wrong;
        // No server code is set here at all, since the failure arose before any server answered.
        // It still has to read as a credential problem, not as a server that is down.
        QTest::newRow("no credential") << std::make_exception_ptr(MailError::authFailed("No saved password.")) << false
                                       << wrong;
        QTest::newRow("UNAVAILABLE") << refusal("Temporary authentication failure.", "UNAVAILABLE") << false
                                     << later + "“Temporary authentication failure.” Try again later.";
        QTest::newRow("SERVERBUG") << refusal("Internal error occurred.", "SERVERBUG") << false
                                   << later + "“Internal error occurred.” Try again later.";
        // A temporary failure takes precedence over the browser road's wording: the user must not
        // be told that mail access was refused when the server is only unavailable.
        QTest::newRow("UNAVAILABLE, browser sign-in") << refusal("Try later", "UNAVAILABLE") << true
                                                      << later + "“Try later” Try again later.";
        // Without a code there is nothing to show that the trouble is temporary, so the refusal
        // counts as a wrong password, and the server's words are left out.
        QTest::newRow("bare refusal") << refusal("Login failed.", "") << false << wrong;
        QTest::newRow("bare refusal, no words") << refusal("", "") << false << wrong;
        QTest::newRow("LIMIT") << refusal("Too many connections.", "LIMIT") << false
                               << later + "“Too many connections.” Try again later.";
        // Text from a server is shown on screen, so control characters must not get through. The
        // escape character and the tab each become a blank; the "[2J" after the escape is ordinary
        // text and stays.
        QTest::newRow("server text with controls")
            << refusal("Down\x1b[2J for\tmaintenance", "UNAVAILABLE") << false
            << later + "“Down [2J for maintenance” Try again later.";
        QTest::newRow("unreachable")
            << std::make_exception_ptr(TransportError(TransportError::Kind::connectionRefused,
                                                      "The mail server “imap.example.com” refused the connection."))
            << false
            << "Couldn't connect to imap.example.com. The mail server “imap.example.com” refused the connection. Check "
               "your internet connection and the server settings below, or try again later.";
        QTest::newRow("TLS") << std::make_exception_ptr(TransportError(TransportError::Kind::tls,
                                                                       "The server's certificate is not trusted."))
                             << false
                             << "Couldn't connect to imap.example.com. The server's certificate is not trusted. Check "
                                "your internet connection and the server settings below, or try again later.";
        // This one is a MailError, not a TransportError, yet it has to read as a connection
        // failure like the two rows above.
        QTest::newRow("closed") << std::make_exception_ptr(MailError::connectionClosed()) << false
                                << "Couldn't connect to imap.example.com. The mail server closed the connection. Check "
                                   "your internet connection and the server settings below, or try again later.";
    }
    void signInFailuresAsTheUserReadsThem() {
        QFETCH(std::exception_ptr, error);
        QFETCH(bool, useOAuth);
        QFETCH(QString, expected);
        // Takes the whole way from the thrown exception to the sentence, unlike friendlyTexts(),
        // which fills in the SetupFailure by hand.
        const SetupFailure failure = SetupFailure::from(error);
        // The choice is fixed to other, which has no app-password guide, so a refused password
        // gives the general sentence held in wrong.
        QCOMPARE(QString::fromStdString(friendly(failure, useOAuth, ProviderChoice::other, "imap.example.com")), expected);
    }
    // Signing an added account in again shows no server settings, so its words point at none.
    void signingInAgainPointsAtNoServerSettings() {
        const SetupFailure failure = SetupFailure::from(std::make_exception_ptr(MailError::connectionClosed()));
        // Same error as the "closed" row above, with only the place differing. The calls without
        // this last argument get the text that mentions the server settings.
        QCOMPARE(QString::fromStdString(friendly(failure, false, ProviderChoice::other, "imap.example.com",
                                                 FailurePlace::signInAgain)),
                 QStringLiteral("Couldn't connect to imap.example.com. The mail server closed the connection. Check "
                                "your internet connection, or try again later."));
    }

    // The kind is decided by the exception's type, not its text. std::system_error is itself a
    // std::runtime_error, so the more specific type has to be recognised first; otherwise a
    // refused connection would end up as other, like the last case here.
    void failuresAreToldApart() {
        QCOMPARE(SetupFailure::from(std::make_exception_ptr(MailError::authFailed("no"))).mailKind,
                 MailError::Kind::authFailed);
        QCOMPARE(SetupFailure::from(std::make_exception_ptr(std::system_error(ECONNREFUSED, std::generic_category())))
                     .kind,
                 SetupFailure::Kind::connection);
        QCOMPARE(SetupFailure::from(std::make_exception_ptr(
                     TransportError(TransportError::Kind::lookupFailed, "no such host")))
                     .kind,
                 SetupFailure::Kind::connection);
        QCOMPARE(SetupFailure::from(std::make_exception_ptr(std::runtime_error("x"))).kind, SetupFailure::Kind::other);
    }

    // Several providers share one tile: AOL uses Yahoo's, while Zoho and an unknown provider fall
    // back to other. A provider without a browser sign-in, such as iCloud, has no OAuth kind.
    void providerMapping() {
        QCOMPARE(mappedChoice(Provider::aol), ProviderChoice::yahoo);
        QCOMPARE(mappedChoice(Provider::zoho), ProviderChoice::other);
        QCOMPARE(mappedChoice(std::nullopt), ProviderChoice::other);
        QCOMPARE(oauthKind(Provider::gmail), std::optional(AuthKind::oauthGoogle));
        QCOMPARE(oauthKind(Provider::outlook), std::optional(AuthKind::oauthMicrosoft));
        QCOMPARE(oauthKind(Provider::icloud), std::nullopt);
        QVERIFY(info(ProviderChoice::fastmail).appPassword.has_value());
        QVERIFY(!info(ProviderChoice::outlook).appPassword.has_value());
        // Tied to the number of steps in the Gmail guide; adding or removing a step means changing
        // this number.
        QCOMPARE(info(ProviderChoice::gmail).appPassword->steps.size(), std::size_t(3));
    }

    void choosingATileClearsAnErrorAndMovesOn() {
        Sheet sheet;
        sheet.accounts = {stored("ann@example.com")};
        sheet.setup->choose("fastmail");
        sheet.setup->setEmail("ann@example.com");
        sheet.setup->findServers();
        // Makes sure there is an error to begin with; without it, the check at the end would pass
        // even if choose() cleared nothing. The duplicate is found without a lookup, so no wait is
        // needed.
        QVERIFY(!sheet.setup->error().isEmpty());
        sheet.setup->back();
        sheet.setup->choose("icloud");
        QCOMPARE(sheet.setup->step(), AccountSetup::Step::address);
        QCOMPARE(sheet.setup->choice(), ProviderChoice::icloud);
        QVERIFY(sheet.setup->error().isEmpty());
    }

    // The typed text is trimmed and put in lower case before the lookup, and the cleaned form is
    // also what the fields show afterwards. The user name starts out as the same address.
    void lookupNormalisesTheAddress() {
        Sheet sheet;
        sheet.core.discovery = found(Provider::fastmail, AuthKind::password, "imap.fastmail.com");
        sheet.lookUp("  Ann@Example.COM ");
        QCOMPARE(sheet.core.discovered, std::vector<std::string>{"ann@example.com"});
        QCOMPARE(sheet.setup->email(), QString("ann@example.com"));
        QCOMPARE(sheet.setup->username(), QString("ann@example.com"));
        QCOMPARE(sheet.setup->step(), AccountSetup::Step::signIn);
        QCOMPARE(sheet.setup->imapHost(), QString("imap.fastmail.com"));
        QVERIFY(!sheet.setup->showServers());
        QVERIFY(!sheet.setup->useOAuth());
        // The tile chosen was other; the provider that the lookup found decides which guide and
        // wording are used from here on.
        QCOMPARE(sheet.setup->mapped(), ProviderChoice::fastmail);
    }

    void duplicateAddressIsRefusedBeforeTheLookup() {
        Sheet sheet;
        // Stored with capitals while the typed address has none, so the comparison must ignore
        // case.
        sheet.accounts = {stored("Ann@Example.com")};
        sheet.setup->choose("other");
        sheet.setup->setEmail("ann@example.com");
        sheet.setup->findServers();
        QCOMPARE(sheet.setup->error(), QString("ann@example.com is already in Tandor."));
        QCOMPARE(sheet.setup->step(), AccountSetup::Step::address);
        QVERIFY(!sheet.setup->working());
        // Something that must not happen can't be waited for. The short pause gives a lookup
        // started by mistake time to reach the fake core before the list is checked.
        QTest::qWait(20);
        QVERIFY(sheet.core.discovered.empty());
    }

    // The rule is applied twice: canContinue() turns the button off, and findServers() itself
    // refuses too, in case it is called some other way.
    void invalidAddressStartsNothing() {
        Sheet sheet;
        sheet.setup->choose("other");
        sheet.setup->setEmail("@example.com");
        QVERIFY(!sheet.setup->canContinue());
        sheet.setup->findServers();
        QVERIFY(!sheet.setup->working());
        QCOMPARE(sheet.setup->step(), AccountSetup::Step::address);
    }

    void nothingFoundOpensTheServerSettings() {
        Sheet sheet;
        sheet.lookUp("ann@mail.example.org");
        QCOMPARE(sheet.setup->step(), AccountSetup::Step::signIn);
        QVERIFY(sheet.setup->showServers());
        QCOMPARE(sheet.setup->imapHost(), QString());
        // With nothing discovered, the ports fall back to 993 and 465, so the user has only the
        // host names to enter.
        QCOMPARE(sheet.setup->imapPort(), 993);
        QCOMPARE(sheet.setup->smtpPort(), 465);
        // The notice names just the part after the at sign, here "mail.example.org", because that
        // is what the lookup failed for.
        QCOMPARE(sheet.setup->error(), QString("Tandor couldn't find the servers for mail.example.org. Enter them under "
                                               "Server settings below; your provider's help pages list them."));
        sheet.setup->setPassword("secret");
        QVERIFY(!sheet.setup->canSignIn());  // no IMAP host yet
        sheet.setup->setImapHost("imap.example.org");
        // Having an IMAP host and a password is enough to enable the button, even though the
        // outgoing server is still empty and the notice still stands.
        QVERIFY(sheet.setup->canSignIn());
        QVERIFY(!sheet.setup->error().isEmpty());  // the outgoing server is still missing
        // Once both servers are entered, the notice that asked for them goes.
        sheet.setup->setSmtpHost("smtp.example.org");
        QCOMPARE(sheet.setup->error(), QString());
    }

    // Which road is taken depends on the provider and on whether a client is available. Each case
    // uses its own Sheet, so that no setting carries over to the next.
    void browserOrPasswordFollowsTheProviderAndClient() {
        {  // Gmail without a client: password road with the guide.
            Sheet sheet;
            sheet.core.discovery = found(Provider::gmail, AuthKind::password, "imap.gmail.com");
            sheet.lookUp("ann@gmail.com", "gmail");
            QVERIFY(!sheet.setup->useOAuth());
            // The provider could sign in through a browser, and the sheet knows it. Only the
            // missing client sends it down the password road.
            QCOMPARE(sheet.setup->oauthKind(), std::optional(AuthKind::oauthGoogle));
            QCOMPARE(sheet.setup->signInTitle(), QString("Sign In"));
        }
        {  // Gmail with the user's own saved client: browser.
            Sheet sheet;
            sheet.core.discovery = found(Provider::gmail, AuthKind::password, "imap.gmail.com");
            // The key is "oauth.client." followed by the name of the sign-in kind. The "mine"
            // inside the value is what makes the fake hand out a usable client, and that outweighs
            // the password kind in the discovery.
            sheet.core.settings["oauth.client.oauthGoogle"] = R"({"clientID":"mine","clientSecret":""})";
            sheet.lookUp("ann@gmail.com", "gmail");
            QVERIFY(sheet.setup->useOAuth());
            QVERIFY(sheet.setup->oauthConfigured());
            QCOMPARE(sheet.setup->signInTitle(), QString("Sign in with Google"));
        }
        {  // Outlook always signs in in the browser; without a client the button stays off.
            Sheet sheet;
            sheet.core.discovery = found(Provider::outlook, AuthKind::oauthMicrosoft, "outlook.office365.com");
            sheet.lookUp("ann@outlook.com", "outlook");
            QVERIFY(sheet.setup->useOAuth());
            // builtIn is empty and nothing is saved. Outlook has no password road to fall back on,
            // so the browser road stays selected but can't be started.
            QVERIFY(!sheet.setup->oauthConfigured());
            QVERIFY(!sheet.setup->canSignIn());
            QCOMPARE(sheet.setup->signInTitle(), QString("Sign in with Microsoft"));
        }
    }

    // Follows a sign-in from end to end: verify with the credential, keep the secret, add the
    // account, reload the host's list.
    void passwordRoadAddsTheAccount() {
        Sheet sheet;
        sheet.core.discovery = found(Provider::gmail, AuthKind::password, "imap.gmail.com");
        sheet.lookUp("ann@gmail.com", "gmail");
        sheet.setup->setName("  Ann Example\t");
        sheet.setup->setPassword("abcd efgh ijkl mnop");
        sheet.signIn();
        QCOMPARE(sheet.setup->error(), QString());
        QCOMPARE(sheet.setup->step(), AccountSetup::Step::done);
        QCOMPARE(sheet.core.verified.size(), std::size_t(1));
        const auto& [account, credential] = sheet.core.verified.front();
        // Google shows app passwords in groups with blanks between them. For Gmail the blanks are
        // taken out before the password is used, so "abcd efgh ijkl mnop" is sent as sixteen
        // letters.
        QCOMPARE(credential, Credential::password("abcdefghijklmnop"));
        QCOMPARE(account.displayName, std::string("Ann Example"));
        QCOMPARE(account.auth, AuthKind::password);
        QCOMPARE(account.provider, Provider::gmail);
        QCOMPARE(account.username, std::string("ann@gmail.com"));
        // A label is set only in the closing step, so the account is added without one.
        QVERIFY(!account.label.has_value());
        // The kept secret must be the form that was verified, without blanks, and be filed under
        // the key that the account itself gives.
        QCOMPARE(sheet.core.secrets.at(account.passwordKey()), std::string("abcdefghijklmnop"));
        QCOMPARE(sheet.core.added.size(), std::size_t(1));
        // The id has to be the same from verification to adding, because the password key is taken
        // from the verified account; a new id could leave the secret where the added account
        // doesn't look.
        QCOMPARE(sheet.core.added.front().id, account.id);
        QCOMPARE(sheet.reloads, 1);
        QVERIFY(sheet.setup->hasAdded());
        QCOMPARE(sheet.setup->addedHost(), QString("imap.gmail.com"));
    }

    void otherProvidersKeepThePasswordAsTyped() {
        Sheet sheet;
        sheet.core.discovery = found(Provider::fastmail, AuthKind::password, "imap.fastmail.com");
        sheet.lookUp("ann@fastmail.com", "fastmail");
        sheet.setup->setPassword(" pass word ");
        sheet.setup->setUsername("");  // an emptied user name falls back to the address
        sheet.signIn();
        // Outside Gmail a blank may be part of the password, so even the ones at both ends are
        // sent as typed.
        QCOMPARE(sheet.core.verified.front().second, Credential::password(" pass word "));
        QCOMPARE(sheet.core.verified.front().first.username, std::string("ann@fastmail.com"));
    }

    // Nothing is discovered here, so the account's servers come from the fields alone: the edited
    // values, and the defaults where nothing was edited.
    void editedServersAreWhatTheAccountUses() {
        Sheet sheet;
        sheet.lookUp("ann@example.org");
        sheet.setup->setImapHost("mail.example.org");
        sheet.setup->setImapPort(143);
        sheet.setup->setImapSecurity("startTLS");
        sheet.setup->setSmtpHost("mail.example.org");
        sheet.setup->setPassword("pw");
        sheet.signIn();
        // Port 465 and TLS for SMTP were never touched and come from the defaults; port 143 and
        // STARTTLS replace 993 and TLS on the IMAP side.
        const ServerConfig expected{"mail.example.org", 143, TransportSecurity::startTLS,
                                    "mail.example.org", 465, TransportSecurity::tls};
        QCOMPARE(sheet.core.added.front().server, expected);
    }

    // A port outside 1-65535 never becomes another port: Sign In says so and nothing
    // connects or is added.
    void aPortThatIsNoneIsRefusedWithASentence_data() {
        QTest::addColumn<int>("imapPort");
        QTest::addColumn<int>("smtpPort");
        QTest::addColumn<QString>("sentence");
        // Cut down to 16 bits, 99999 would turn into 34463 (99999 - 65536), a valid port on which
        // the sheet would then connect. The sentence must name the number as typed.
        QTest::newRow("imap 99999") << 99999 << 465 << "The IMAP port must be a number from 1 to 65535, not 99999.";
        QTest::newRow("imap 98809") << 98809 << 465 << "The IMAP port must be a number from 1 to 65535, not 98809.";
        QTest::newRow("smtp 70000") << 993 << 70000 << "The SMTP port must be a number from 1 to 65535, not 70000.";
        // An empty port field arrives as 0. There is no typed number to quote, so the sentence
        // ends without the "not ..." part.
        QTest::newRow("imap empty") << 0 << 465 << "The IMAP port must be a number from 1 to 65535.";
    }
    void aPortThatIsNoneIsRefusedWithASentence() {
        QFETCH(int, imapPort);
        QFETCH(int, smtpPort);
        QFETCH(QString, sentence);
        Sheet sheet;
        sheet.lookUp("ann@example.org");
        sheet.setup->setImapHost("mail.example.org");
        sheet.setup->setImapPort(imapPort);
        sheet.setup->setSmtpHost("mail.example.org");
        sheet.setup->setSmtpPort(smtpPort);
        sheet.setup->setPassword("pw");
        sheet.signIn();
        QCOMPARE(sheet.setup->error(), sentence);
        // The ports are checked before any other step, so neither the verification nor the keeping
        // of the secret has run.
        QVERIFY(sheet.core.verified.empty());
        QVERIFY(sheet.core.added.empty());
        QVERIFY(sheet.core.secrets.empty());
        // Put right, the same sheet signs in.
        sheet.setup->setImapPort(993);
        sheet.setup->setSmtpPort(465);
        sheet.signIn();
        QCOMPARE(sheet.core.added.size(), std::size_t(1));
        QCOMPARE(sheet.setup->error(), QString());
    }

    // Verification comes before anything is kept, so a failure leaves no secret and no account
    // behind, and the user can correct the fields and try again on the same sheet.
    void failedSignInKeepsTheStepAndFields() {
        Sheet sheet;
        sheet.core.discovery = found(Provider::yahoo, AuthKind::password, "imap.mail.yahoo.com");
        sheet.core.verifyError = std::make_exception_ptr(MailError::authFailed("[AUTHENTICATIONFAILED]"));
        sheet.lookUp("ann@aol.com", "yahoo");
        sheet.setup->setPassword("wrong");
        sheet.signIn();
        QCOMPARE(sheet.setup->step(), AccountSetup::Step::signIn);
        QCOMPARE(sheet.setup->password(), QString("wrong"));
        // The address is at aol.com, but the wording follows the discovered provider, Yahoo.
        QVERIFY(sheet.setup->error().startsWith("Yahoo didn't accept that password."));
        QVERIFY(sheet.core.secrets.empty());
        QVERIFY(sheet.core.added.empty());
        // The unreachable host typed in the settings is named as typed.
        sheet.core.verifyError = std::make_exception_ptr(std::system_error(ECONNREFUSED, std::generic_category()));
        // Changes only the host and signs in again without a new lookup. The message must use the
        // edited name, not the discovered "imap.mail.yahoo.com".
        sheet.setup->setImapHost("imap.wrong.example");
        sheet.signIn();
        QCOMPARE(sheet.setup->error(), QString("Couldn't connect to imap.wrong.example. Connection refused. Check your "
                                               "internet connection and the server settings below, or try again later."));
    }

    void browserRoadTakesTheSignedInIdentity() {
        Sheet sheet;
        sheet.core.discovery = found(Provider::outlook, AuthKind::oauthMicrosoft, "outlook.office365.com");
        sheet.core.settings["oauth.client.oauthMicrosoft"] = R"({"clientID":"mine","clientSecret":""})";
        sheet.core.tokens.email = "work@contoso.com";
        sheet.lookUp("ann@outlook.com", "outlook");
        QVERIFY(sheet.setup->canSignIn());
        sheet.signIn();
        QCOMPARE(sheet.setup->step(), AccountSetup::Step::done);
        // Shows that the address opened by the core's sign-in reaches the host's openURL.
        QCOMPARE(sheet.opened, std::vector<std::string>{"https://accounts.example/authorize"});
        const auto& [account, credential] = sheet.core.verified.front();
        QCOMPARE(account.email, std::string("work@contoso.com"));
        QCOMPARE(account.username, std::string("work@contoso.com"));
        QCOMPARE(account.auth, AuthKind::oauthMicrosoft);
        QCOMPARE(credential, Credential::oauthToken("access-1"));
        QCOMPARE(sheet.core.storedTokens.front(), (std::pair<std::string, std::string>{"work@contoso.com", "access-1"}));
        // On this road the tokens are kept through storeTokens; nothing goes through setSecret,
        // since there is no password.
        QVERIFY(sheet.core.secrets.empty());
    }

    // The check before the lookup can't catch this one: the typed address is new, and the one
    // already present becomes known only when the browser sign-in returns. It is therefore checked
    // again at that point, before verification.
    void browserRoadRefusesAnAddressAlreadyPresent() {
        Sheet sheet;
        sheet.core.discovery = found(Provider::outlook, AuthKind::oauthMicrosoft, "outlook.office365.com");
        // Gives the sheet a configured client without a saved setting; without one, canSignIn()
        // would be false.
        sheet.core.builtIn = {"built-in", ""};
        sheet.core.tokens.email = "taken@contoso.com";
        sheet.accounts = {stored("Taken@contoso.com")};
        sheet.lookUp("ann@outlook.com", "outlook");
        sheet.signIn();
        // Worded differently from the refusal before the lookup, which says "is already in
        // Tandor."
        QCOMPARE(sheet.setup->error(), QString("taken@contoso.com is already added to Tandor."));
        QVERIFY(sheet.core.verified.empty());
        QVERIFY(sheet.core.added.empty());
    }

    void cancelledBrowserSignInCanBeRetried() {
        Sheet sheet;
        sheet.core.discovery = found(Provider::outlook, AuthKind::oauthMicrosoft, "outlook.office365.com");
        sheet.core.builtIn = {"built-in", ""};
        sheet.core.signInError = std::make_exception_ptr(MailError::authFailed("Sign-in was cancelled."));
        sheet.lookUp("ann@outlook.com", "outlook");
        sheet.signIn();
        QCOMPARE(sheet.setup->error(), QString("Sign-in didn't finish. Press the button to try again."));
        // The step and the button must survive a cancel, so that pressing it again starts a new
        // attempt.
        QVERIFY(sheet.setup->canSignIn());
    }

    // Runs once with a label of blanks only, which must store nothing, and once with "  Work ",
    // which must be stored as "Work".
    void finishStoresOnlyAMeaningfulLabel() {
        for (const QString& typed : {QString(" \t "), QString("  Work ")}) {
            Sheet sheet;
            sheet.core.discovery = found(Provider::fastmail, AuthKind::password, "imap.fastmail.com");
            sheet.lookUp("ann@fastmail.com", "fastmail");
            sheet.setup->setPassword("pw");
            sheet.signIn();
            QSignalSpy closed(sheet.setup.get(), &AccountSetup::closeRequested);
            // As stored, the account has the colour the service gave it when it was added.
            QCOMPARE(sheet.core.added.size(), std::size_t(1));
            Account stored = sheet.core.added.front();
            stored.colorIndex = 3;
            // The fake reload doesn't fill the host's list, so the test puts in the account under
            // which the sheet will look for the one it added.
            sheet.accounts = {stored};
            sheet.setup->setLabel(typed);
            sheet.setup->finish();
            // Checked straight after finish(), without a wait: the sheet asks to be closed at once
            // and doesn't hold the user up until the label is stored.
            QCOMPARE(closed.count(), 1);
            if (typed.trimmed().isEmpty()) {
                // As there is no event to wait for, the pause leaves time for an unwanted update
                // to show itself.
                QTest::qWait(30);
                QVERIFY(sheet.core.updated.empty());
            } else {
                QTRY_COMPARE(sheet.core.updated.size(), std::size_t(1));
                QCOMPARE(sheet.core.updated.front().label, std::optional<std::string>("Work"));
                QCOMPARE(sheet.core.updated.front().colorIndex, 3);  // the label is all the name changes
                // The first reload came when the account was added, the second follows the stored
                // label.
                QTRY_COMPARE(sheet.reloads, 2);
            }
        }
    }

    // The short name typed for the account just added is stored, as Done stores it, and the
    // sender name stays for the next account.
    void addAnotherKeepsTheNameAndTheLabel() {
        Sheet sheet;
        sheet.core.discovery = found(Provider::fastmail, AuthKind::password, "imap.fastmail.com");
        sheet.lookUp("ann@fastmail.com", "fastmail");
        sheet.setup->setName("Ann");
        sheet.setup->setPassword("pw");
        sheet.signIn();
        // Lets the sheet find the account it has just added when it stores the label; the fake
        // host never does this by itself.
        sheet.accounts = {sheet.core.added.front()};
        sheet.setup->setLabel("Work");
        QSignalSpy closed(sheet.setup.get(), &AccountSetup::closeRequested);
        sheet.setup->addAnother();
        // Unlike finish(), this keeps the sheet open and goes back to the first step.
        QCOMPARE(closed.count(), 0);
        QCOMPARE(sheet.setup->step(), AccountSetup::Step::choose);
        QCOMPARE(sheet.setup->name(), QString("Ann"));
        // Everything that belongs to the previous account must be gone, or the next one could be
        // signed in with its password or given its label.
        QVERIFY(sheet.setup->email().isEmpty() && sheet.setup->password().isEmpty() && sheet.setup->label().isEmpty());
        QVERIFY(!sheet.setup->hasAdded());
        QCOMPARE(sheet.setup->imapHost(), QString());
        // The label is stored in the background, so it may arrive after the fields were cleared.
        // It must have been taken from the field before that.
        QTRY_COMPARE(sheet.core.updated.size(), std::size_t(1));
        QCOMPARE(sheet.core.updated.front().label, std::optional<std::string>("Work"));
    }

    void backDuringSignInIsRefused() {
        Sheet sheet;
        sheet.core.discovery = found(Provider::fastmail, AuthKind::password, "imap.fastmail.com");
        sheet.lookUp("ann@fastmail.com", "fastmail");
        sheet.setup->setPassword("pw");
        // Calls the setup directly: the helper Sheet::signIn() would wait for the end, and back()
        // would come too late. No events are processed between the two calls, so the sheet still
        // counts as working.
        sheet.setup->signIn();
        sheet.setup->back();
        QCOMPARE(sheet.setup->step(), AccountSetup::Step::signIn);
        // The refused back() must not disturb the running sign-in, which still ends in the done
        // step.
        QTRY_COMPARE(sheet.setup->step(), AccountSetup::Step::done);
    }

    // Both the close request and the opened category are there as soon as the call returns, so no
    // wait is needed.
    void openAccountsSettingsClosesFirst() {
        Sheet sheet;
        QSignalSpy closed(sheet.setup.get(), &AccountSetup::closeRequested);
        sheet.setup->openAccountsSettings();
        QCOMPARE(closed.count(), 1);
        QCOMPARE(sheet.settingsOpened, std::vector<std::string>{"accounts"});
    }
};

// Supplies main() and the application object, whose event loop the QTRY_ waits above depend on.
QTEST_MAIN(AccountSetupTest)
#include "account_setup_test.moc"
