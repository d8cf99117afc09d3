// Accounts that cannot be reached or signed in to, seen in the main window against a real
// Dovecot: one account is fine, one has a password the server refuses, one points at a
// port where nothing listens. Where their mail would be, the list names each and why,
// above the mail of the account that is fine, or in place of an empty inbox, which never
// reads "Inbox zero" for an account that was never reached. Sign In Again from there
// takes the new password, and the account's inbox then shows what it holds.
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

#include "DovecotServer.h"
#include "shell/AppShell.h"
#include "support/AppModelFixture.h"
#include "support/QuickItems.h"
#include "support/WindowTestSetup.h"

Q_IMPORT_QML_PLUGIN(TandorPlugin)

using namespace nimbra;
using namespace nimbra::app;
using namespace nimbra::app::testing;

namespace {

// The title and detail texts of each visible notice at or below `item`, in order.
QStringList noticeTexts(QQuickItem* item) {
    std::vector<QQuickItem*> all;
    if (item) collect(item, all);
    QStringList texts;
    for (QQuickItem* candidate : all)
        if (candidate->isVisible() &&
            (candidate->objectName() == QLatin1String("noticeTitle") ||
             candidate->objectName() == QLatin1String("noticeDetail")))
            texts << candidate->property("text").toString();
    return texts;
}

// The visible Sign In Again buttons at or below `item`.
std::vector<QQuickItem*> signInButtons(QQuickItem* item) {
    std::vector<QQuickItem*> all, buttons;
    if (item) collect(item, all);
    for (QQuickItem* candidate : all)
        if (candidate->isVisible() && candidate->objectName() == QLatin1String("noticeSignIn")) buttons.push_back(candidate);
    return buttons;
}

}  // namespace

class AccountTroubleViewTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    std::unique_ptr<nimbra::testing::DovecotServer> dovecot_;
    Keychain keychain_ = Keychain::inMemory();
    std::unique_ptr<AppModelFixture> f_;
    std::unique_ptr<QQmlApplicationEngine> engine_;
    QQuickWindow* window_ = nullptr;
    QString unlabelled_;  // the title of the account given no label: its address

    AppModel& model() { return *f_->model; }
    QQuickItem* item(const char* name) const { return visibleNamed(window_, QLatin1String(name)); }
    void click(QQuickItem* target) {
        QVERIFY(target);
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(window_, Qt::LeftButton, {}, centre.toPoint());
    }
    void picture(const QString& name) {
        const QString folder = qEnvironmentVariable("TANDOR_SCREENSHOT_DIR");
        if (!folder.isEmpty()) QVERIFY(window_->grabWindow().save(folder + QLatin1Char('/') + name));
    }
    SyncState::Kind kind(const std::string& id) {
        const auto states = model().syncStates();
        const auto it = states.find(id);
        return it == states.end() ? SyncState::Kind::idle : it->second.kind;
    }
    // An account on this machine's Dovecot, over a plain connection from loopback, with
    // `password` in the keychain.
    void add(const std::string& id, const std::string& label, const std::string& user, int port,
             const std::string& password) {
        Account account;
        account.id = id;
        account.email = user + "@example.com";
        account.username = user;
        account.label = label;
        account.server = ServerConfig{"127.0.0.1", port, TransportSecurity::none, "127.0.0.1", 1, TransportSecurity::tls};
        f_->store->save(account);
        keychain_.set(password, account.passwordKey());
    }

private slots:
    void initTestCase() {
        isolateWindowTest(dir_);
        dovecot_ = std::make_unique<nimbra::testing::DovecotServer>(
            nimbra::testing::DovecotServer::fromEnvironmentOrStart("TANDOR_DOVECOT_DIR", ""));
        const std::string fine = dovecot_->addUser();
        dovecot_->doveadm("save -u " + fine + " -m INBOX",
                          "From: Ann <ann@example.com>\r\nTo: " + fine +
                              "@example.com\r\nSubject: Budget for March\r\nDate: Mon, 3 Mar 2025 19:00:00 "
                              "+0000\r\nMessage-ID: <budget@example.com>\r\n\r\nThe text.\r\n");

        f_ = std::make_unique<AppModelFixture>();
        f_->service = std::make_shared<MailService>(f_->store, 5.0, keychain_, MailServiceEnvironment{});
        const int port = dovecot_->starttlsPort();
        add("A", "Home", fine, port, nimbra::testing::DovecotServer::password());
        // No label, as most accounts: it is named by its address, longer than a label.
        const std::string work = dovecot_->addUser();
        unlabelled_ = QString::fromStdString(work + "@example.com");
        add("B", "", work, port, "changed-elsewhere");
        // Port 1 on loopback: nothing listens, every connection is refused.
        add("C", "Club", dovecot_->addUser(), 1, nimbra::testing::DovecotServer::password());
        // The window reloads on the engine's news as the app does, on the real clock.
        f_->adjust = [](AppModelEnvironment& environment) { environment.clock = AppClock::system(); };
        f_->makeModel();
        AppShell::shared().setModel(f_->model.get());
        // As at launch: the model starts (the mail engine with it), then the window is made.
        bool started = false;
        model().start([&] { started = true; });
        engine_ = std::make_unique<QQmlApplicationEngine>();
        window_ = loadMainWindow(*engine_);
        QVERIFY(window_);
        QVERIFY(QTest::qWaitForWindowExposed(window_, nimbra::testing::qtHangGuardMs));
        QTRY_VERIFY(started);
    }
    void cleanupTestCase() {
        AppShell::shared().setModel(nullptr);
        engine_.reset();
        if (f_) f_->service->stop();
        f_.reset();
        dovecot_.reset();
    }

    void theUnifiedInboxNamesTheTroubledAccountsAboveTheMailOfTheOther() {
        QTRY_VERIFY(visibleText(window_, QStringLiteral("Budget for March")));
        QTRY_VERIFY(kind("B") == SyncState::Kind::authFailed && kind("C") == SyncState::Kind::offline);
        QTRY_VERIFY(item("noticeBanner"));
        const QStringList texts = noticeTexts(item("noticeBanner"));
        QCOMPARE(texts.size(), 4);
        QCOMPARE(texts[0], unlabelled_ + QStringLiteral(" needs you to sign in again"));
        QVERIFY2(!texts[1].isEmpty(), "the server's refusal is said");
        QCOMPARE(texts[2], QStringLiteral("Can't reach Club"));
        QCOMPARE(texts[3], QStringLiteral("The mail server \u201C127.0.0.1\u201D refused the connection on port 1."));
        QCOMPARE(signInButtons(item("noticeBanner")).size(), std::size_t(1));  // only where it is the cure
        QVERIFY(visibleText(window_, QStringLiteral("Budget for March")));    // the mail that is fine stays
        picture("account-trouble-banner.png");
    }

    void anUnreachableAccountsEmptyInboxSaysWhy() {
        model().setAccountFilter(std::string("C"));
        QTRY_VERIFY(item("emptyNotices"));
        QCOMPARE(noticeTexts(item("emptyNotices")),
                 QStringList({QStringLiteral("Can't reach Club"),
                              QStringLiteral("The mail server \u201C127.0.0.1\u201D refused the connection on port 1.")}));
        QVERIFY(!visibleText(window_, QStringLiteral("Inbox zero")));
        QVERIFY(!item("noticeBanner"));
        QVERIFY(signInButtons(item("emptyNotices")).empty());
        picture("account-trouble-unreachable.png");
    }

    void aRefusedPasswordIsGivenAgainFromTheInbox() {
        model().setAccountFilter(std::string("B"));
        QTRY_VERIFY(item("emptyNotices"));
        QCOMPARE(noticeTexts(item("emptyNotices")).value(0), unlabelled_ + QStringLiteral(" needs you to sign in again"));
        QVERIFY(!visibleText(window_, QStringLiteral("Inbox zero")));
        const auto buttons = signInButtons(item("emptyNotices"));
        QCOMPARE(buttons.size(), std::size_t(1));
        // Said whole, on a second line where the address is too long for one.
        std::vector<QQuickItem*> all;
        collect(item("emptyNotices"), all);
        for (QQuickItem* text : all)
            if (text->objectName() == QLatin1String("noticeTitle"))
                QVERIFY2(!text->property("truncated").toBool(), qPrintable(text->property("text").toString()));
        picture("account-trouble-sign-in.png");

        click(buttons.front());
        QTRY_VERIFY(item("passwordSheet"));
        QQuickItem* field = item("password");
        QVERIFY(field);
        QTRY_VERIFY(field->hasActiveFocus());
        typeKeys(window_, QString::fromStdString(nimbra::testing::DovecotServer::password()));
        QTest::keyClick(window_, Qt::Key_Return);
        QTRY_VERIFY(!item("passwordSheet"));
        QTRY_VERIFY(kind("B") == SyncState::Kind::idle);
        // Reached at last, its inbox is empty indeed.
        QTRY_VERIFY(visibleText(window_, QStringLiteral("Inbox zero")));
        QVERIFY(!item("emptyNotices"));
    }
};

QTEST_MAIN(AccountTroubleViewTest)
#include "account_trouble_view_test.moc"
