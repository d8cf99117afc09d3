// The add-account sheet's password road against a real Dovecot on loopback: the sign-in
// is verified over TLS with the test CA, the secret goes to the keychain under the
// account's password key and the account is handed on; a refused password and a closed
// port reach the user in the sheet's own words, with the step and fields kept.
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <mutex>

#include "../support/Eventually.h"
#include "net/Transport.h"
#include "setup/AccountSetup.h"
#include "sync/MailService.h"

using nimbra::testing::qtHangGuardMs;

using namespace nimbra;
using namespace nimbra::app;

namespace {

// Dovecot in a temporary folder, stopped by its pid with the value.
class Dovecot {
public:
    Dovecot() {
        script = QStringLiteral(TANDOR_SCRIPTS_DIR) + "/test-servers/dovecot";
        QProcess start;
        start.start(script, {"start", dir.path()});
        // The script gives the server the hang guard to start and says why it did not: wait
        // longer than that, so that its own message is what a slow start shows.
        constexpr int startLimitMs = std::chrono::milliseconds(nimbra::testing::hangGuard).count() + 60'000;
        if (!start.waitForFinished(startLimitMs) || start.exitCode() != 0)
            qFatal("Dovecot did not start: %s", start.readAllStandardError().constData());
        for (const QByteArray& line : start.readAllStandardOutput().split('\n')) {
            const auto eq = line.indexOf('=');
            if (eq > 0) values[QString::fromUtf8(line.left(eq))] = QString::fromUtf8(line.mid(eq + 1).trimmed());
        }
    }
    ~Dovecot() { QProcess::execute(script, {"stop", dir.path()}); }

    QString value(const QString& name) const { return values.value(name); }

private:
    QTemporaryDir dir;
    QString script;
    QMap<QString, QString> values;
};

// A port on loopback that nothing listens on.
int closedPort() {
    QProcess python;
    python.start("/usr/bin/python3",
                 {"-c", "import socket; s=socket.socket(); s.bind(('127.0.0.1',0)); print(s.getsockname()[1]); s.close()"});
    python.waitForFinished(qtHangGuardMs);
    return python.readAllStandardOutput().trimmed().toInt();
}

}  // namespace

class AccountSetupDovecotTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Dovecot> dovecot_;

    struct Sheet {
        Keychain keychain = Keychain::inMemory();
        std::mutex mutex;
        std::vector<Account> added;
        std::unique_ptr<AccountSetup> setup;
    };

    // A sheet whose lookup finds the test server for `provider`, verifying with the test CA.
    std::unique_ptr<Sheet> sheet(Provider provider, int port, bool trustTestCA = true) {
        auto s = std::make_unique<Sheet>();
        const std::string host = dovecot_->value("DOVECOT_HOST").toStdString();
        const std::string ca = trustTestCA ? dovecot_->value("DOVECOT_CA").toStdString() : std::string();
        SetupServices services;
        services.discover = [=](const std::string&) {
            DiscoveredAccount d;
            d.provider = provider;
            d.auth = AuthKind::password;
            d.server = ServerConfig{host, port, TransportSecurity::tls, host, 465, TransportSecurity::tls};
            return std::optional(d);
        };
        services.client = [](AuthKind, const std::optional<std::string>&) { return OAuthClient{}; };
        services.verify = [ca](const Account& account, const Credential& credential) {
            TransportOptions options;
            options.extraCAFile = ca;
            options.connectTimeout = 5;
            MailService::verify(account, credential, options);
        };
        services.setSecret = [keychain = s->keychain](const std::string& value, const std::string& key) {
            keychain.set(value, key);
        };
        services.add = [raw = s.get()](const Account& account) {
            std::lock_guard lock(raw->mutex);
            raw->added.push_back(account);
        };
        s->setup = std::make_unique<AccountSetup>(services, SetupHost{});
        return s;
    }

    // Chooses Other, looks the address up, signs in as `user` with `password`.
    static void signIn(AccountSetup& setup, const QString& user, const QString& password) {
        setup.choose("other");
        setup.setEmail("tester@example.com");
        setup.findServers();
        QTRY_COMPARE(setup.step(), AccountSetup::Step::signIn);
        setup.setUsername(user);
        setup.setPassword(password);
        setup.signIn();
        QTRY_VERIFY_WITH_TIMEOUT(!setup.working(), qtHangGuardMs);
    }

private slots:
    void initTestCase() { dovecot_ = std::make_unique<Dovecot>(); }
    void cleanupTestCase() { dovecot_.reset(); }

    void theRightPasswordAddsTheAccountAndKeepsTheSecret() {
        auto s = sheet(Provider::other, dovecot_->value("DOVECOT_TLS_PORT").toInt());
        signIn(*s->setup, "tester", "tester-password");
        QCOMPARE(s->setup->error(), QString());
        QCOMPARE(s->setup->step(), AccountSetup::Step::done);
        std::lock_guard lock(s->mutex);
        QCOMPARE(s->added.size(), std::size_t(1));
        QCOMPARE(s->added.front().username, std::string("tester"));
        QCOMPARE(s->keychain.get(s->added.front().passwordKey()), std::optional<std::string>("tester-password"));
    }

    void aGmailAppPasswordIsSentWithoutItsBlanks() {
        auto s = sheet(Provider::gmail, dovecot_->value("DOVECOT_TLS_PORT").toInt());
        signIn(*s->setup, "tester", "tester -pass word");
        QCOMPARE(s->setup->error(), QString());
        QCOMPARE(s->setup->step(), AccountSetup::Step::done);
    }

    void refusals_data() {
        QTest::addColumn<int>("provider");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<bool>("trusted");
        QTest::addColumn<QString>("text");
        QTest::newRow("wrong password, no app passwords")
            << int(Provider::other) << false << true
            << "The server didn't accept that user name and password. Check them, or ask your email provider whether "
               "IMAP access is turned on.";
        QTest::newRow("wrong password, app passwords")
            << int(Provider::fastmail) << false << true
            << "Fastmail didn't accept that password. It needs an app password, not your normal Fastmail password. "
               "Follow the steps above to create one.";
        // "…" stands for what the system said, which names the port or the certificate.
        QTest::newRow("nothing listens")
            << int(Provider::other) << true << true
            << "Couldn't connect to 127.0.0.1. The mail server “127.0.0.1” refused the connection… Check your internet "
               "connection and the server settings below, or try again later.";
        QTest::newRow("certificate not trusted")
            << int(Provider::other) << false << false
            << "Couldn't connect to 127.0.0.1. The certificate of the mail server “127.0.0.1” is not trusted… Check "
               "your internet connection and the server settings below, or try again later.";
    }
    void refusals() {
        QFETCH(int, provider);
        QFETCH(bool, closed);
        QFETCH(bool, trusted);
        QFETCH(QString, text);
        const int port = closed ? closedPort() : dovecot_->value("DOVECOT_TLS_PORT").toInt();
        auto s = sheet(static_cast<Provider>(provider), port, trusted);
        signIn(*s->setup, "tester", "not-the-password");
        const QStringList ends = text.split(QStringLiteral("…"));
        QVERIFY2(s->setup->error().startsWith(ends.front()) && s->setup->error().endsWith(ends.back()),
                 qPrintable(s->setup->error()));
        QCOMPARE(s->setup->step(), AccountSetup::Step::signIn);
        QCOMPARE(s->setup->password(), QString("not-the-password"));
        std::lock_guard lock(s->mutex);
        QVERIFY(s->added.empty());
    }
};

QTEST_MAIN(AccountSetupDovecotTest)
#include "account_setup_dovecot_test.moc"
