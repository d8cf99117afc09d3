// The thread list in the real main window says when a search's results may lack mail:
// while an account's older mail is still downloading, against a real Dovecot whose
// archive download the test holds back, and no more once every body is here.
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>
#include <condition_variable>
#include <mutex>

#include "../support/Eventually.h"
#include "CommandGate.h"
#include "DovecotServer.h"
#include "shell/AppShell.h"
#include "support/AppModelFixture.h"
#include "support/QuickItems.h"
#include "support/WindowTestSetup.h"

using nimbra::testing::qtHangGuardMs;

Q_IMPORT_QML_PLUGIN(TandorPlugin)

using namespace nimbra;
using namespace nimbra::app;
using namespace nimbra::app::testing;

namespace {

const QString incomplete = QStringLiteral("Results may be incomplete: some older mail is not downloaded yet.");

}  // namespace

class SearchNoteViewTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    std::unique_ptr<nimbra::testing::DovecotServer> dovecot_;
    std::unique_ptr<nimbra::testing::CommandGate> gate_;
    std::mutex gateMutex_;
    std::condition_variable gateChanged_;
    bool holding_ = true;
    std::unique_ptr<AppModelFixture> f_;
    AppModel* model_ = nullptr;
    std::unique_ptr<QQmlApplicationEngine> engine_;
    QQuickWindow* window_ = nullptr;

    void release() {
        {
            std::lock_guard lock(gateMutex_);
            holding_ = false;
        }
        gateChanged_.notify_all();
    }
    QQuickItem* item(const char* name) const {
        for (QQuickItem* candidate : items(window_))
            if (candidate->objectName() == QLatin1String(name) && candidate->isVisible()) return candidate;
        return nullptr;
    }
    int rowsShown() const {
        QQuickItem* list = item("threadList");
        return list ? list->property("count").toInt() : -1;
    }
    QString noteShown() const {
        QQuickItem* note = item("searchNote");
        return note ? note->property("text").toString() : QString();
    }
    void picture(const QString& name) {
        const QString folder = qEnvironmentVariable("TANDOR_SCREENSHOT_DIR");
        if (!folder.isEmpty()) QVERIFY(window_->grabWindow().save(folder + QLatin1Char('/') + name));
    }
    // Ctrl K, the words, Return, as a person searches.
    void search(const std::string& words) {
        window_->requestActivate();
        QTest::keyClick(window_, Qt::Key_K, Qt::ControlModifier);
        QTRY_VERIFY(item("paletteField") && item("paletteField")->hasActiveFocus());
        for (const char c : words) QTest::keyClick(window_, c);
        QTest::keyClick(window_, Qt::Key_Return);
    }

    // The server, the account, the model and the window, as initTestCase sets them up.
    void setUp() {
        isolateWindowTest(dir_);
        Prefs::shared().setShowSenderLogos(false);

        // The mailbox: one new message names the word in its subject; an old archived one
        // has it only in its body, below the newest messages a first sync takes.
        dovecot_ = std::make_unique<nimbra::testing::DovecotServer>(nimbra::testing::DovecotServer::fromEnvironmentOrStart("TANDOR_DOVECOT_DIR", ""));
        const std::string user = dovecot_->addUser();
        const std::string email = user + "@example.com";
        dovecot_->doveadm("mailbox create -u " + user + " Archive");
        dovecot_->doveadm("save -u " + user + " -m Archive",
                          "From: Chef <chef@example.com>\r\nTo: " + email +
                              "\r\nSubject: Dinner plans\r\nDate: Mon, 3 Mar 2014 19:00:00 +0000\r\n"
                              "Message-ID: <dinner@example.com>\r\n\r\nBring an aubergine, please.\r\n");
        QCOMPARE(std::system((std::string(TANDOR_SCRIPTS_DIR) + "/test-servers/fill-maildir " + dovecot_->dir() + " " +
                              user + " Archive 120").c_str()),
                 0);
        dovecot_->doveadm("save -u " + user + " -m INBOX",
                          "From: Ann <ann@example.com>\r\nTo: " + email +
                              "\r\nSubject: Aubergine recipes\r\nDate: Mon, 3 Mar 2025 19:00:00 +0000\r\n"
                              "Message-ID: <recipes@example.com>\r\n\r\nSee the list.\r\n");
        // The archive's older headers and bodies wait at the gate until the test lets them on.
        gate_ = std::make_unique<nimbra::testing::CommandGate>(dovecot_->starttlsPort(), [this, selected = std::map<int, std::string>()](
                                                                                      int connection, const std::string& line) mutable {
            const std::string command = line.substr(line.find(' ') + 1);
            std::unique_lock lock(gateMutex_);
            if (command.starts_with("SELECT ")) selected[connection] = command.substr(7);
            const bool older = (command.starts_with("FETCH 1:") && command.find("HEADER") != std::string::npos) ||
                               (command.starts_with("UID FETCH ") && command.find("BODY.PEEK[])") != std::string::npos);
            if (selected[connection].starts_with("\"Archive\"") && older)
                gateChanged_.wait_for(lock, nimbra::testing::hangGuard, [this] { return !holding_; });
        });

        f_ = std::make_unique<AppModelFixture>();
        const Keychain keychain = Keychain::inMemory();
        MailServiceEnvironment services;
        f_->service = std::make_shared<MailService>(f_->store, 5.0, keychain, services);
        Account account;
        account.id = "A";
        account.email = email;
        account.displayName = "Me";
        account.username = user;
        // A plain relay on this machine (Dovecot allows a plain sign-in from it).
        account.server = ServerConfig{"127.0.0.1", gate_->port(), TransportSecurity::none, "127.0.0.1", 1,
                                      TransportSecurity::tls};
        f_->store->save(account);
        keychain.set(nimbra::testing::DovecotServer::password(), account.passwordKey());
        f_->prefs->setMarkRead(MarkReadMode::manually);

        AppModelEnvironment environment;
        environment.calendar = {"en_US", "UTC"};
        environment.autoStart = false;
        environment.observeWake = false;
        environment.installKeyMonitor = true;
        environment.note = [](const QString&, const QString&, const QString&) {};
        environment.announce = [](const std::vector<MessageSummary>&) {};
        environment.openURL = [](const std::string&) {};
        environment.setBadge = [](std::optional<std::int64_t>) {};
        environment.makeClient = [](AIProvider, const std::string&) { return std::optional<ClaudeClient>(); };
        f_->model = std::make_unique<AppModel>(f_->service, *f_->prefs, std::move(environment));
        model_ = f_->model.get();
        f_->service->start();

        AppShell::shared().setModel(model_);
        engine_ = std::make_unique<QQmlApplicationEngine>();
        engine_->addImportPath(QStringLiteral("qrc:/"));
        engine_->load(QUrl(QStringLiteral("qrc:/Tandor/shell/Main.qml")));
        QCOMPARE(engine_->rootObjects().size(), 1);
        window_ = qobject_cast<QQuickWindow*>(engine_->rootObjects().first());
        QVERIFY(window_);
        QVERIFY(QTest::qWaitForWindowExposed(window_, qtHangGuardMs));
        f_->await([this](auto done) { model_->start(done); });
        // The first sync has brought the inbox's message.
        QTRY_VERIFY_WITH_TIMEOUT(rowsShown() == 1, qtHangGuardMs);
    }

private slots:
    void initTestCase() {
        // A step that throws (a server that would not start, a doveadm that failed) fails
        // the start in its own words, not in Qt's bare "Caught unhandled exception".
        try {
            setUp();
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
    }

    void cleanupTestCase() {
        release();
        engine_.reset();
        AppShell::shared().setModel(nullptr);
        if (f_) f_->service->stop();
        f_.reset();
        gate_.reset();
        dovecot_.reset();
    }

    // While the archive's older mail waits, the search finds the new message here and the
    // old one through the server, and the line above the rows says the list may lack mail;
    // once the download has brought every body the line goes.
    void theNoteShowsUntilEveryBodyIsHere() {
        search("aubergine");
        QTRY_VERIFY(model_->mailbox().searchValue());
        QTRY_COMPARE_WITH_TIMEOUT(noteShown(), incomplete, qtHangGuardMs);
        QQuickItem* note = item("searchNote");
        QVERIFY(note->width() > 100 && note->height() > 0);
        QTRY_VERIFY_WITH_TIMEOUT(rowsShown() == 2, qtHangGuardMs);
        picture(QStringLiteral("search-incomplete.png"));

        release();
        QTRY_COMPARE_WITH_TIMEOUT(noteShown(), QString(), qtHangGuardMs);
        QCOMPARE(rowsShown(), 2);
        picture(QStringLiteral("search-complete.png"));
    }
};

QTEST_MAIN(SearchNoteViewTest)
#include "search_note_view_test.moc"
