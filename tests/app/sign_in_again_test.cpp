// A password account whose password was changed on the server is given the new one from
// the settings window, with real clicks and keys, against a real Dovecot: the card offers
// Sign In Again, a wrong password is refused in the sheet's own words and kept out of the
// keychain, and the right one is checked, kept under the account's item, and the account
// syncs again with its local state intact.
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>
#include <algorithm>

#include "DovecotServer.h"
#include "shell/AppShell.h"
#include "support/AppModelFixture.h"
#include "support/QuickItems.h"
#include "support/WindowTestSetup.h"

using namespace nimbra;
using namespace nimbra::app;
using namespace nimbra::app::testing;

class SignInAgainTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    std::unique_ptr<nimbra::testing::DovecotServer> dovecot_;
    std::string user_;
    Keychain keychain_ = Keychain::inMemory();
    std::unique_ptr<AppModelFixture> f_;
    std::unique_ptr<QQmlApplicationEngine> engine_;
    std::unique_ptr<QQuickWindow> window_;

    AppModel& model() { return *f_->model; }
    QQuickItem* item(const char* name) const { return visibleNamed(window_.get(), QLatin1String(name)); }
    void picture(const QString& name) {
        const QString folder = qEnvironmentVariable("TANDOR_SCREENSHOT_DIR");
        if (!folder.isEmpty()) QVERIFY(window_->grabWindow().save(folder + QLatin1Char('/') + name));
    }
    void click(QQuickItem* target) {
        QVERIFY(target);
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(window_.get(), Qt::LeftButton, {}, centre.toPoint());
    }
    // What the user types into the focused password field, then Return.
    void enterPassword(const QString& password) {
        QQuickItem* field = item("password");
        QVERIFY(field);
        QTRY_VERIFY(field->hasActiveFocus());
        QTest::keyClick(window_.get(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(window_.get(), Qt::Key_Delete);
        typeKeys(window_.get(), password);
        QTest::keyClick(window_.get(), Qt::Key_Return);
    }
    std::optional<SyncState> state() {
        const auto states = model().syncStates();
        const auto it = states.find("A");
        return it == states.end() ? std::nullopt : std::optional(it->second);
    }
    std::vector<std::int64_t> inboxRows() {
        std::vector<std::int64_t> ids;
        for (const ThreadSummary& t : f_->store->threads(MailboxScope::role(FolderRole::inbox, "A"), std::nullopt, 100))
            for (const MessageSummary& m : f_->store->allCopies("A", t.threadKey)) ids.push_back(m.id);
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    // Whether the server signs the account in with `password` now.
    static bool accepts(const Account& account, const std::string& password) {
        try {
            MailService::verify(account, Credential::password(password));
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }
    void save(const std::string& subject) {
        dovecot_->doveadm("save -u " + user_ + " -m INBOX",
                          "From: Ann <ann@example.com>\r\nTo: " + user_ + "@example.com\r\nSubject: " + subject +
                              "\r\nDate: Mon, 3 Mar 2025 19:00:00 +0000\r\nMessage-ID: <" + subject +
                              "@example.com>\r\n\r\nThe text.\r\n");
    }

private slots:
    void initTestCase() {
        isolateWindowTest(dir_);
        dovecot_ = std::make_unique<nimbra::testing::DovecotServer>(
            nimbra::testing::DovecotServer::fromEnvironmentOrStart("TANDOR_DOVECOT_DIR", ""));
        user_ = dovecot_->addUser();
        save("before");

        f_ = std::make_unique<AppModelFixture>();
        f_->service = std::make_shared<MailService>(f_->store, 5.0, keychain_, MailServiceEnvironment{});
        Account account;
        account.id = "A";
        account.email = user_ + "@example.com";
        account.displayName = "Me";
        account.username = user_;
        account.label = "Home";
        // Dovecot signs in over a plain connection from this machine.
        account.server = ServerConfig{"127.0.0.1", dovecot_->starttlsPort(), TransportSecurity::none,
                                      "127.0.0.1", 1, TransportSecurity::tls};
        f_->store->save(account);
        keychain_.set(nimbra::testing::DovecotServer::password(), account.passwordKey());
        f_->makeModel();
        f_->reload();
        AppShell::shared().setModel(f_->model.get());
        engine_ = std::make_unique<QQmlApplicationEngine>();
        engine_->addImportPath(QStringLiteral("qrc:/"));
    }
    void cleanupTestCase() {
        window_.reset();
        AppShell::shared().setModel(nullptr);
        engine_.reset();
        if (f_) f_->service->stop();
        f_.reset();
        dovecot_.reset();
    }

    void aChangedPasswordIsEnteredAgainAndTheAccountSyncsOn() {
        f_->service->start();
        QTRY_VERIFY(inboxRows().size() == 1 && state() && state()->kind == SyncState::Kind::idle);
        const auto rowsBefore = inboxRows();
        const Account before = *model().account("A");

        // The password changes elsewhere and the server ends the open sessions; signing in
        // again is refused.
        dovecot_->setPassword(user_, "changed-elsewhere");
        QTRY_VERIFY(accepts(before, "changed-elsewhere"));
        dovecot_->doveadm("kick " + user_);
        f_->service->syncNow("A");
        QTRY_VERIFY(state() && state()->kind == SyncState::Kind::authFailed);

        Prefs::shared().defaults().setValue("settings.category", "accounts");
        QQmlComponent component(engine_.get());
        component.setData("import QtQuick\nimport QtQuick.Controls\nimport Tandor\n"
                          "ApplicationWindow { visible: true; width: 880; height: 640\n"
                          "  SettingsView { anchors.fill: parent } }",
                          QUrl("qrc:/test/Window.qml"));
        window_.reset(qobject_cast<QQuickWindow*>(component.create()));
        QVERIFY2(window_, qPrintable(component.errorString()));
        QVERIFY(QTest::qWaitForWindowExposed(window_.get(), nimbra::testing::qtHangGuardMs));
        QTRY_VERIFY(item("signInAgain"));
        QCOMPARE(item("signInAgain")->property("text").toString(), QStringLiteral("Sign In Again"));
        picture("sign-in-again-card.png");

        click(item("signInAgain"));
        QTRY_VERIFY(item("passwordSheet"));

        // A wrong password: told in the sheet, nothing kept.
        enterPassword("not-it-either");
        QTRY_VERIFY(item("signInError"));
        QCOMPARE(item("signInError")->findChild<QQuickItem*>("errorText")->property("text").toString(),
                 QStringLiteral("The server didn't accept that user name and password. Check them, or ask your email "
                                "provider whether IMAP access is turned on."));
        QCOMPARE(keychain_.get(before.passwordKey()), std::optional(nimbra::testing::DovecotServer::password()));
        picture("sign-in-again-refused.png");

        // The new one: checked, kept under the same item, and the account syncs again.
        enterPassword("changed-elsewhere");
        QTRY_VERIFY(!item("passwordSheet"));
        QCOMPARE(keychain_.get(before.passwordKey()), std::optional<std::string>("changed-elsewhere"));
        save("after");
        QTRY_VERIFY(inboxRows().size() == 2 && state() && state()->kind == SyncState::Kind::idle);
        QTRY_VERIFY(!item("signInAgain"));
        picture("sign-in-again-done.png");

        // Nothing else about the account changed: its record and its local mail are as they were.
        const auto rowsAfter = inboxRows();
        QVERIFY(std::includes(rowsAfter.begin(), rowsAfter.end(), rowsBefore.begin(), rowsBefore.end()));
        QVERIFY(*model().account("A") == before);
    }
};

QTEST_MAIN(SignInAgainTest)
#include "sign_in_again_test.moc"
