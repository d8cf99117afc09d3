// The settings window and the add-account sheet drawn headless: panes write the shared
// preferences, the Composing pane leads to the Accounts pane, which lists the accounts of
// a real temporary store, and the sheet moves from the provider tiles to the address page.
// TANDOR_SCREENSHOT_SETTINGS names a folder to keep pictures of each in.
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtTest>
#include <set>

#include "../support/Eventually.h"
#include "net/MailError.h"
#include "net/TransportError.h"
#include "prefs/Prefs.h"
#include "settings/SettingsCategory.h"
#include "setup/AccountSetup.h"
#include "shell/AppShell.h"
#include "support/AppModelFixture.h"
#include "support/QuickItems.h"
#include "support/WindowTestSetup.h"
#include "theme/Contrast.h"
#include "theme/Theme.h"

using nimbra::testing::qtHangGuardMs;

using namespace nimbra;
using namespace nimbra::app;
using namespace nimbra::app::testing;

class SettingsViewsTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    std::unique_ptr<QQmlApplicationEngine> engine_;
    std::unique_ptr<AppModelFixture> fixture_;

    std::unique_ptr<QQuickWindow> show(const QByteArray& content) {
        QQmlComponent component(engine_.get());
        component.setData("import QtQuick\nimport QtQuick.Controls\nimport Tandor\nApplicationWindow { visible: true\n" +
                              content + "\n}",
                          QUrl("qrc:/test/Window.qml"));
        std::unique_ptr<QObject> object(component.create());
        if (!object) qWarning() << component.errors();
        auto* window = qobject_cast<QQuickWindow*>(object.get());
        if (!window) return nullptr;
        object.release();
        return std::unique_ptr<QQuickWindow>(window);
    }

    // Looks through the visual tree, which is where loaders and repeaters put their items.
    static QQuickItem* find(QQuickItem* item, const QString& name) {
        if (item->objectName() == name) return item;
        for (QQuickItem* child : item->childItems())
            if (QQuickItem* found = find(child, name)) return found;
        return nullptr;
    }
    static QQuickItem* find(QQuickWindow* window, const QString& name) { return find(window->contentItem(), name); }

    static void click(QQuickWindow* window, QQuickItem* item) {
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
    }

    static void picture(QQuickWindow* window, const QString& name) {
        const QString folder = qEnvironmentVariable("TANDOR_SCREENSHOT_SETTINGS");
        if (folder.isEmpty()) return;
        QTest::qWait(350);
        QVERIFY(window->grabWindow().save(folder + "/" + name + ".png"));
    }

private slots:
    void initTestCase() {
        isolateWindowTest(dir_);
        engine_ = std::make_unique<QQmlApplicationEngine>();
        engine_->addImportPath(QStringLiteral("qrc:/"));
        fixture_ = std::make_unique<AppModelFixture>();
        fixture_->addAccount("A", "ann@example.com", "Ann");
        fixture_->addAccount("B", "bob@work.example", "Bob");
        fixture_->makeModel();
        fixture_->reload();
        AppShell::shared().setModel(fixture_->model.get());
    }
    void cleanupTestCase() {
        AppShell::shared().setModel(nullptr);
        engine_.reset();
        fixture_.reset();
    }

    void notificationSwitchesWriteThePreferences() {
        Prefs& prefs = Prefs::shared();
        prefs.setNotifyEnabled(true);
        prefs.setNotifySound(true);
        prefs.defaults().setValue("settings.category", "notifications");
        auto window = show("width: 880; height: 600\nSettingsView { anchors.fill: parent }");
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window.get(), nimbra::testing::qtHangGuardMs));
        picture(window.get(), "settings-notifications");

        QQuickItem* notify = find(window.get(), "notifyEnabled");
        QVERIFY(notify);
        click(window.get(), find(notify, "switch"));
        QVERIFY(!prefs.notifyEnabled());
        // With notifications off the sound switch is dimmed and inert; its value stays.
        QQuickItem* sound = find(window.get(), "notifySound");
        QVERIFY(sound);
        QTRY_VERIFY(!sound->isEnabled());
        click(window.get(), find(sound, "switch"));
        QVERIFY(prefs.notifySound());
        click(window.get(), find(notify, "switch"));
        QVERIFY(prefs.notifyEnabled());
        QTRY_VERIFY(sound->isEnabled());
    }

    void generalPaneOfABuildThatDoesNotUpdateItself() {
        Prefs::shared().defaults().setValue("settings.category", "general");
        auto window = show("width: 880; height: 600\nSettingsView { anchors.fill: parent }");
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window.get(), nimbra::testing::qtHangGuardMs));
        QTRY_VERIFY(find(window.get(), "updatesGroup"));
        // No updater in this build: one version row, no check button, no switches.
        QVERIFY(!find(window.get(), "updatesGroup")->isVisible());
        std::vector<QQuickItem*> items{window->contentItem()};
        for (std::size_t i = 0; i < items.size(); ++i)
            for (QQuickItem* child : items[i]->childItems()) items.push_back(child);
        QQuickItem* version = nullptr;
        for (QQuickItem* item : items)
            if (item->objectName() == "versionRow" && item->isVisible()) version = item;
        QVERIFY(version);
        QVERIFY(version->property("title").toString().startsWith(QStringLiteral("Version ")));
        QCOMPARE(version->property("detail").toString(), QString("This build does not update itself."));
        QVERIFY(!find(window.get(), "checkNow")->isVisible());
    }

    void settingsWindowTakesTheAccentColour() {
        Prefs& prefs = Prefs::shared();
        prefs.setAccentIndex(0);
        QQmlComponent component(engine_.get());
        component.setData("import Tandor\nSettingsWindow { visible: true }", QUrl("qrc:/test/Settings.qml"));
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        auto* window = qobject_cast<QQuickWindow*>(object.get());
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window, nimbra::testing::qtHangGuardMs));
        QCOMPARE(window->size(), QSize(880, 600));
        const auto highlight = [&] {
            return object->property("palette").value<QObject*>()->property("highlight").value<QColor>();
        };
        // The accent, made dark enough for the white text on it to read.
        QCOMPARE(highlight(), fillUnderWhiteText(prefs.accentColor()));
        prefs.setAccentIndex(3);
        QTRY_COMPARE(highlight(), fillUnderWhiteText(prefs.accentColor()));
        prefs.setAccentIndex(0);
    }

    void searchHidesCategoriesButKeepsThePane() {
        Prefs::shared().defaults().setValue("settings.category", "general");
        auto window = show("width: 880; height: 600\nSettingsView { objectName: \"view\"; anchors.fill: parent }");
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window.get(), nimbra::testing::qtHangGuardMs));
        QQuickItem* view = find(window.get(), "view");
        view->setProperty("search", "sign in");
        QTRY_VERIFY(!find(window.get(), "category-general"));
        QVERIFY(find(window.get(), "category-accounts"));
        QVERIFY(find(window.get(), "undoPicker"));  // the General pane is still shown
    }

    void composingLeadsToTheAccountsPane() {
        Prefs::shared().defaults().setValue("settings.category", "composing");
        auto window = show("width: 880; height: 600\nSettingsView { anchors.fill: parent }");
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window.get(), nimbra::testing::qtHangGuardMs));
        QQuickItem* open = find(window.get(), "openAccounts");
        QVERIFY(open);
        click(window.get(), open);
        QCOMPARE(Prefs::shared().defaults().value("settings.category").toString(), QString("accounts"));
        QTRY_VERIFY(find(window.get(), "accountCard-A"));
        QVERIFY(find(window.get(), "accountCard-B"));
        QVERIFY(!find(window.get(), "noAccounts")->isVisible());
        picture(window.get(), "settings-accounts");
    }

    void dismissingTheRemovalQuestionKeepsTheAccount() {
        Prefs::shared().defaults().setValue("settings.category", "accounts");
        auto window = show("width: 880; height: 600\nSettingsView { anchors.fill: parent }");
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window.get(), nimbra::testing::qtHangGuardMs));
        QTRY_VERIFY(find(window.get(), "accountCard-B"));
        QQuickItem* card = find(window.get(), "accountCard-B");
        auto* dialog = window->findChild<QObject*>(QStringLiteral("removeDialog"));
        QVERIFY(dialog);
        for (int round = 0; round < 2; ++round) {
            click(window.get(), find(card, "remove"));
            QTRY_VERIFY(dialog->property("opened").toBool());
            QCOMPARE(dialog->property("title").toString(), QString("Remove bob@work.example?"));
            QMetaObject::invokeMethod(dialog, "close");  // Escape, or a click outside
            QTRY_VERIFY(!dialog->property("visible").toBool());
        }
        drain();
        QCOMPARE(fixture_->model->accounts().size(), std::size_t(2));
    }

    void sheetMovesFromTilesToTheAddress() {
        auto window = show("width: 580; height: 560\nAccountSetupView { objectName: \"sheet\" }");
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window.get(), nimbra::testing::qtHangGuardMs));
        picture(window.get(), "setup-choose");
        QQuickItem* tile = find(window.get(), "tile-gmail");
        QVERIFY(tile);
        for (const char* id : {"tile-outlook", "tile-icloud", "tile-yahoo", "tile-fastmail", "tile-other"})
            QVERIFY2(find(window.get(), id), id);
        click(window.get(), tile);
        QObject* setup = find(window.get(), "sheet")->property("setup").value<QObject*>();
        QVERIFY(setup);
        QTRY_COMPARE(setup->property("step").toString(), QString("address"));
        QVERIFY(!find(window.get(), "primary")->isEnabled());
        setup->setProperty("email", "ann@gmail.com");
        QTRY_VERIFY(find(window.get(), "primary")->isEnabled());
        picture(window.get(), "setup-address");
    }

    void signInPageShowsTheGuideForAnAppPasswordProvider() {
        auto window = show("width: 580; height: 560\nAccountSetupView { objectName: \"sheet\" }");
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window.get(), nimbra::testing::qtHangGuardMs));
        auto* setup = qobject_cast<AccountSetup*>(find(window.get(), "sheet")->property("setup").value<QObject*>());
        QVERIFY(setup);
        SetupServices services;
        services.discover = [](const std::string&) {
            DiscoveredAccount d;
            d.provider = Provider::aol;
            d.server = ServerConfig{"imap.aol.com", 993, TransportSecurity::tls, "smtp.aol.com", 465, TransportSecurity::tls};
            return std::optional(d);
        };
        setup->setServices(services, {});
        setup->choose("yahoo");
        setup->setEmail("ann@aol.com");
        setup->findServers();
        QTRY_COMPARE(setup->step(), AccountSetup::Step::signIn);
        QTRY_VERIFY(find(window.get(), "openProviderPage"));
        QVERIFY(find(window.get(), "openProviderPage")->isVisible());
        QVERIFY(!find(window.get(), "primary")->isEnabled());  // no password yet
        QVERIFY(!find(window.get(), "imapRow")->isVisible());  // found: the settings stay folded
        picture(window.get(), "setup-signin");
        setup->setPassword("app-password");
        QTRY_VERIFY(find(window.get(), "primary")->isEnabled());
    }

    // The Gmail app-password page is long; a refused password's error is scrolled into view.
    void aSignInErrorBelowTheGuideIsScrolledIntoView() {
        auto window = show("width: 580; height: 560\nAccountSetupView { objectName: \"sheet\" }");
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window.get(), nimbra::testing::qtHangGuardMs));
        auto* setup = qobject_cast<AccountSetup*>(find(window.get(), "sheet")->property("setup").value<QObject*>());
        QVERIFY(setup);
        SetupServices services;
        services.discover = [](const std::string&) {
            DiscoveredAccount d;
            d.provider = Provider::gmail;
            d.auth = AuthKind::oauthGoogle;
            d.server = ServerConfig{"imap.gmail.com", 993, TransportSecurity::tls, "smtp.gmail.com", 465, TransportSecurity::tls};
            return std::optional(d);
        };
        services.setting = [](const std::string&) { return std::optional<std::string>(); };
        services.client = [](AuthKind, const std::optional<std::string>&) { return OAuthClient{}; };
        services.verify = [](const Account&, const Credential&) {
            throw MailError::authFailed("[AUTHENTICATIONFAILED] Invalid credentials (Failure)");
        };
        setup->setServices(services, {});
        setup->choose("gmail");
        setup->setEmail("ann@gmail.com");
        setup->findServers();
        QTRY_COMPARE(setup->step(), AccountSetup::Step::signIn);
        QTRY_VERIFY(find(window.get(), "signInPage"));
        setup->setPassword("abcd efgh ijkl mnop");
        setup->signIn();
        QTRY_VERIFY(!setup->error().isEmpty());
        auto* page = find(window.get(), "signInPage");
        QTRY_VERIFY(find(window.get(), "errorBanner") && find(window.get(), "errorBanner")->height() > 0);
        QQuickItem* banner = find(window.get(), "errorBanner");
        // What the user sees of the page: its part inside the window, measured each time as
        // the page may still be sliding in.
        auto bannerSeen = [&] {
            const QRectF seen = page->mapRectToScene(QRectF(0, 0, page->width(), page->height()))
                                    .intersected(QRectF(QPointF(), QSizeF(window->size())));
            return seen.contains(banner->mapRectToScene(QRectF(0, 0, banner->width(), banner->height())));
        };
        QTRY_VERIFY_WITH_TIMEOUT(bannerSeen(), qtHangGuardMs);
        picture(window.get(), "setup-signin-error");
    }

    // A server that cannot sign anyone in just now, or cannot be reached, is not reported as
    // a wrong password: the banner says to try again later and keeps what the server said.
    void aSignInErrorSaysWhatWentWrong_data() {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("expected");
        QTest::newRow("wrong password")
            << "AUTHENTICATIONFAILED"
            << "The server didn't accept that user name and password. Check them, or ask your email provider whether "
               "IMAP access is turned on.";
        QTest::newRow("unavailable") << "UNAVAILABLE"
                                     << "imap.example.org couldn't sign you in just now. The server said: “Try later.” "
                                        "Try again later.";
        QTest::newRow("server bug") << "SERVERBUG"
                                    << "imap.example.org couldn't sign you in just now. The server said: “Try later.” "
                                       "Try again later.";
        QTest::newRow("unreachable")
            << "unreachable"
            << "Couldn't connect to imap.example.org. The mail server “imap.example.org” could not be reached. Check "
               "your internet connection and the server settings below, or try again later.";
    }
    void aSignInErrorSaysWhatWentWrong() {
        QFETCH(QString, failure);
        QFETCH(QString, expected);
        auto window = show("width: 580; height: 560\nAccountSetupView { objectName: \"sheet\" }");
        QVERIFY(window && QTest::qWaitForWindowExposed(window.get(), nimbra::testing::qtHangGuardMs));
        auto* setup = qobject_cast<AccountSetup*>(find(window.get(), "sheet")->property("setup").value<QObject*>());
        QVERIFY(setup);
        SetupServices services;
        services.discover = [](const std::string&) {
            DiscoveredAccount d;
            d.provider = Provider::other;
            d.server = ServerConfig{"imap.example.org", 993, TransportSecurity::tls, "smtp.example.org", 465,
                                    TransportSecurity::tls};
            return std::optional(d);
        };
        const std::string code = failure.toStdString();
        services.verify = [code](const Account&, const Credential&) {
            if (code == "unreachable")
                throw TransportError(TransportError::Kind::connectionRefused,
                                     "The mail server “imap.example.org” could not be reached.");
            throw MailError::authFailed(code == "AUTHENTICATIONFAILED" ? "Authentication failed." : "Try later.")
                .withServerCode(code);
        };
        setup->setServices(services, {});
        setup->choose("other");
        setup->setEmail("ann@example.org");
        setup->findServers();
        QTRY_COMPARE(setup->step(), AccountSetup::Step::signIn);
        QTRY_VERIFY(find(window.get(), "password") && find(window.get(), "password")->hasActiveFocus());
        typeKeys(window.get(), "secret");
        QTest::keyClick(window.get(), Qt::Key_Return);
        QTRY_VERIFY(find(window.get(), "errorText") && find(window.get(), "errorText")->isVisible());
        QTRY_COMPARE(find(window.get(), "errorText")->property("text").toString(), expected);
        QCOMPARE(setup->step(), AccountSetup::Step::signIn);
    }

    // The notice asking for the servers goes once both are typed in; the fields below it
    // stay where they were, so the next click lands in the field the user aimed at.
    void theFieldsStayPutWhenTheServersNoticeGoes() {
        auto window = show("width: 580; height: 760\nAccountSetupView { objectName: \"sheet\" }");
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window.get(), nimbra::testing::qtHangGuardMs));
        auto* setup = qobject_cast<AccountSetup*>(find(window.get(), "sheet")->property("setup").value<QObject*>());
        QVERIFY(setup);
        SetupServices services;
        services.discover = [](const std::string&) { return std::optional<DiscoveredAccount>(); };
        setup->setServices(services, {});
        setup->choose("other");
        setup->setEmail("ann@mail.example.org");
        setup->findServers();
        QTRY_COMPARE(setup->step(), AccountSetup::Step::signIn);
        QTRY_VERIFY(find(window.get(), "errorBanner") && find(window.get(), "errorBanner")->height() > 0);
        QTRY_VERIFY(find(window.get(), "smtpRow") && find(window.get(), "smtpRow")->isVisible());
        QQuickItem* imapHost = find(find(window.get(), "imapRow"), "host");
        QQuickItem* smtpHost = find(find(window.get(), "smtpRow"), "host");
        QQuickItem* smtpPort = find(find(window.get(), "smtpRow"), "port");
        QQuickItem* username = find(window.get(), "username");
        QVERIFY(imapHost && smtpHost && smtpPort && username);
        // The sheet may still be sliding in: wait until it rests.
        auto sceneTop = [](QQuickItem* item) { return item->mapToScene(QPointF(0, 0)).y(); };
        double last = -1;
        QTRY_VERIFY(std::exchange(last, sceneTop(username)) == sceneTop(username));

        click(window.get(), imapHost);
        QTRY_VERIFY(imapHost->hasActiveFocus());
        typeKeys(window.get(), "imap.example.org");
        click(window.get(), smtpHost);
        QTRY_VERIFY(smtpHost->hasActiveFocus());
        const QPointF portAt = smtpPort->mapToScene(QPointF(smtpPort->width() / 2, smtpPort->height() / 2));
        const QPointF nameAt = username->mapToScene(QPointF(username->width() / 2, username->height() / 2));
        typeKeys(window.get(), "smtp.example.org");
        QTRY_COMPARE(setup->error(), QString());
        QTRY_COMPARE(find(window.get(), "errorBanner")->opacity(), 0.0);

        QCOMPARE(smtpPort->mapToScene(QPointF(smtpPort->width() / 2, smtpPort->height() / 2)).y(), portAt.y());
        QCOMPARE(username->mapToScene(QPointF(username->width() / 2, username->height() / 2)).y(), nameAt.y());
        // The port the user aimed at takes what is typed next.
        QTest::mouseClick(window.get(), Qt::LeftButton, {}, portAt.toPoint());
        QTRY_VERIFY(smtpPort->hasActiveFocus());
        QTest::keyClick(window.get(), Qt::Key_A, Qt::ControlModifier);
        typeKeys(window.get(), "587");
        QCOMPARE(setup->smtpPort(), 587);
        QCOMPARE(setup->smtpHost(), QStringLiteral("smtp.example.org"));
    }

    void panesWriteThePreferences() {
        Prefs& prefs = Prefs::shared();
        prefs.setSwipeEnabled(true);
        prefs.defaults().setValue("settings.category", "inbox");
        // Tall enough for every control of the panes below to be on screen, where a click reaches it.
        auto window = show("width: 880; height: 1100\nSettingsView { anchors.fill: parent }");
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window.get(), nimbra::testing::qtHangGuardMs));
        QQuickItem* swipe = find(window.get(), "swipeEnabled");
        click(window.get(), find(swipe, "switch"));
        QVERIFY(!prefs.swipeEnabled());
        QTRY_VERIFY(!find(window.get(), "swipeLeftRow")->isEnabled());
        QVERIFY(find(window.get(), "swipeRightPrimary")->isEnabled());
        picture(window.get(), "settings-inbox");
        click(window.get(), find(swipe, "switch"));
        QVERIFY(prefs.swipeEnabled());

        // Every other pane's own control, clicked: it writes its preference at once, and the
        // switch shows the stored value.
        const auto openPane = [&](const char* category) {
            prefs.defaults().setValue("settings.category", category);
            SettingsCatalog* catalog = engine_->singletonInstance<SettingsCatalog*>(qmlTypeId("Tandor", 1, 0, "SettingsCatalog"));
            QVERIFY(catalog);
            catalog->refresh();
        };
        struct Toggle {
            const char* category;
            const char* row;
            bool (Prefs::*stored)() const;
        };
        const Toggle toggles[] = {
            {"general", "dockBadge", &Prefs::dockBadge},
            {"appearance", "compact", &Prefs::compact},
            {"appearance", "showPreview", &Prefs::showPreview},
            {"privacy", "blockRemoteImages", &Prefs::blockRemoteImages},
            {"reading", "expandAll", &Prefs::expandAll},
        };
        for (const Toggle& t : toggles) {
            openPane(t.category);
            QQuickItem* row = nullptr;
            QTRY_VERIFY2((row = find(window.get(), t.row)) != nullptr && row->isVisible(), t.row);
            QQuickItem* toggle = find(row, "switch");
            QVERIFY2(toggle, t.row);
            QVERIFY2(window->contentItem()->contains(toggle->mapToScene(QPointF(toggle->width() / 2, toggle->height() / 2))),
                     t.row);
            const bool before = (prefs.*t.stored)();
            QCOMPARE(toggle->property("checked").toBool(), before);
            click(window.get(), toggle);
            QVERIFY2((prefs.*t.stored)() == !before, t.row);
            QCOMPARE(toggle->property("checked").toBool(), !before);
            picture(window.get(), QStringLiteral("settings-") + t.category);
            click(window.get(), toggle);
            QVERIFY2((prefs.*t.stored)() == before, t.row);
            QCOMPARE(toggle->property("checked").toBool(), before);
        }

        // The theme tiles and accent swatches write at once, and the app's look follows.
        openPane("appearance");
        Theme* theme = engine_->singletonInstance<Theme*>(qmlTypeId("Tandor", 1, 0, "Theme"));
        QVERIFY(theme);
        QQuickItem* dark = nullptr;
        QTRY_VERIFY((dark = find(window.get(), "theme-dark")) != nullptr);
        click(window.get(), dark);
        QCOMPARE(prefs.themeRaw(), QStringLiteral("dark"));
        QTRY_VERIFY(theme->dark());
        QVERIFY(dark->property("selected").toBool());
        click(window.get(), find(window.get(), "theme-light"));
        QCOMPARE(prefs.themeRaw(), QStringLiteral("light"));
        QTRY_VERIFY(!theme->dark());

        prefs.setAccentIndex(0);
        QQuickItem* mint = find(window.get(), "accent-3");
        QVERIFY(mint);
        click(window.get(), mint);
        QCOMPARE(prefs.accentIndex(), qint64(3));
        QTRY_COMPARE(theme->accent(), Prefs::accents()[3].color);
        QVERIFY(mint->property("selected").toBool());
        QVERIFY(!find(window.get(), "accent-0")->property("selected").toBool());
        prefs.setAccentIndex(0);
        prefs.setThemeRaw(QStringLiteral("system"));

        // The AI pane's switches act once a key is on screen, and write at once.
        openPane("assistant");
        QQuickItem* key = nullptr;
        QTRY_VERIFY((key = find(window.get(), "apiKey")) != nullptr && key->isVisible());
        QQuickItem* briefRow = find(window.get(), "dailyBrief");
        QVERIFY(briefRow);
        QQuickItem* brief = find(briefRow, "switch");
        QVERIFY(brief);
        QVERIFY(!brief->isEnabled());
        click(window.get(), key);
        QTRY_VERIFY(key->hasActiveFocus());
        for (char c : std::string("sk-ant-test")) QTest::keyClick(window.get(), c);
        QTRY_VERIFY(brief->isEnabled());
        const bool briefBefore = prefs.dailyBrief();
        QCOMPARE(brief->property("checked").toBool(), briefBefore);
        click(window.get(), brief);
        QCOMPARE(prefs.dailyBrief(), !briefBefore);
        QCOMPARE(brief->property("checked").toBool(), !briefBefore);
        prefs.setDailyBrief(briefBefore);
    }

    // This desktop has a Ctrl key, not a command key: the Shortcuts entry of the settings
    // and the guide's hint about them show a keyboard.
    void shortcutsAreMarkedWithAKeyboard() {
        {
            auto window = show("width: 880; height: 600\nSettingsView { anchors.fill: parent }");
            QVERIFY(window && QTest::qWaitForWindowExposed(window.get(), nimbra::testing::qtHangGuardMs));
            QQuickItem* entry = nullptr;
            for (QQuickItem* item : nimbra::app::testing::items(window.get()))
                if (item->inherits("QQuickText") && item->isVisible() && item->property("text").toString() == "Shortcuts")
                    entry = item->parentItem();
            QVERIFY(entry);
            QCOMPARE(drawnSymbols(entry), QStringList{QStringLiteral("keyboard")});
        }
        AppModel& model = *fixture_->model;
        model.setShowingOnboarding(true);
        auto window = show("width: 1000; height: 700\nOnboardingView { objectName: \"guide\"; anchors.fill: parent }");
        QVERIFY(window && QTest::qWaitForWindowExposed(window.get(), nimbra::testing::qtHangGuardMs));
        QQuickItem* guide = find(window.get(), "guide");
        for (int step = 1; step <= 4; ++step) {
            click(window.get(), find(window.get(), "onboardingPrimary"));
            QTRY_COMPARE(guide->property("step").toInt(), step);
        }
        QQuickItem* hint = nullptr;
        for (QQuickItem* item : nimbra::app::testing::items(window.get()))
            if (item->inherits("QQuickText") && item->isVisible() &&
                item->property("text").toString().contains("to see every shortcut"))
                hint = item->parentItem();
        QVERIFY(hint);
        QCOMPARE(drawnSymbols(hint), QStringList{QStringLiteral("keyboard")});
        model.setShowingOnboarding(false);
    }

    void onboardingFinishesAndAsksForAnAccountWhenThereIsNone() {
        Prefs& prefs = Prefs::shared();
        prefs.setOnboarded(false);
        AppModel& model = *fixture_->model;
        model.setShowingOnboarding(true);
        auto window = show("width: 1000; height: 700\nOnboardingView { objectName: \"guide\"; anchors.fill: parent }");
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window.get(), nimbra::testing::qtHangGuardMs));
        picture(window.get(), "onboarding-welcome");
        QQuickItem* guide = find(window.get(), "guide");
        QQuickItem* primary = find(window.get(), "onboardingPrimary");
        click(window.get(), primary);
        QTRY_COMPARE(guide->property("step").toInt(), 1);
        // Two accounts are listed: nothing blocks moving on, and there is no Skip.
        QVERIFY(primary->isEnabled());
        QVERIFY(!find(window.get(), "skip")->isVisible());
        picture(window.get(), "onboarding-account");
        click(window.get(), primary);
        QTRY_COMPARE(guide->property("step").toInt(), 2);
        picture(window.get(), "onboarding-ai");
        // The switches of a step line up at the right edge of their block.
        const auto switchEdges = [&] {
            std::set<int> edges;
            for (QQuickItem* item : nimbra::app::testing::items(window.get()))
                if (item->objectName() == "onboardingSwitch" && item->isVisible())
                    edges.insert(qRound(item->mapToScene(QPointF(item->width(), 0)).x()));
            return edges;
        };
        QTRY_COMPARE(switchEdges().size(), std::size_t(1));
        click(window.get(), primary);
        click(window.get(), primary);
        QTRY_COMPARE(guide->property("step").toInt(), 4);
        picture(window.get(), "onboarding-finish");
        click(window.get(), find(window.get(), "onboardingBack"));
        QTRY_COMPARE(guide->property("step").toInt(), 3);
        picture(window.get(), "onboarding-notifications");
        QTRY_COMPARE(switchEdges().size(), std::size_t(1));
        click(window.get(), primary);
        QTRY_COMPARE(guide->property("step").toInt(), 4);
        click(window.get(), primary);
        QVERIFY(prefs.onboarded());
        QVERIFY(!model.showingOnboarding());
        QVERIFY(!model.showingAccountSetup());  // there are accounts
    }
};

QTEST_MAIN(SettingsViewsTest)
#include "settings_views_test.moc"
