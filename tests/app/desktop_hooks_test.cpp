// The application's model wired to the desktop: new mail reaches a notification service
// on a private session bus, the unread count reaches the launcher, and only web addresses
// reach the browser.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QtTest>

#include "../support/Eventually.h"
#include "model/Notifications.h"
#include "shell/DesktopHooks.h"
#include "support/AppModelFixture.h"
#include "support/PrivateBus.h"

using nimbra::testing::qtHangGuardMs;

using namespace nimbra;
using namespace nimbra::app;
using namespace nimbra::app::testing;

namespace {

const QString appID = QStringLiteral("app.tandor.Tandor");

}  // namespace

// Stands in for the desktop: its notification service, and a dock that listens for the
// launcher's count.
class FakeDesktop : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Shown {
        QString summary, body;
        QVariantMap hints;
    };
    QList<Shown> shown;
    QList<QVariantMap> badges;
    QList<QString> badgeApps;

public slots:
    uint Notify(const QString&, uint, const QString&, const QString& summary, const QString& body, const QStringList&,
                const QVariantMap& hints, int) {
        shown.append({summary, body, hints});
        return uint(shown.size());
    }
    void launcherUpdate(const QString& app, const QVariantMap& properties) {
        badgeApps.append(app);
        badges.append(properties);
    }
};

// Receives the addresses the desktop would open.
class Browser : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened.append(url); }
};

class DesktopHooksTest : public QObject {
    Q_OBJECT

    std::unique_ptr<PrivateBus> bus_;
    QString address_;
    QTemporaryDir dir_;

private slots:
    void initTestCase() {
        bus_ = std::make_unique<PrivateBus>();
        if (bus_->address().isEmpty()) QSKIP("dbus-daemon is not installed");
        address_ = bus_->address();
    }
    void cleanupTestCase() {
        QDBusConnection::disconnectFromBus(QStringLiteral("desktop"));
        QDBusConnection::disconnectFromBus(QStringLiteral("app"));
        bus_.reset();
    }

    void newMailAndTheUnreadCountReachTheDesktop() {
        QDBusConnection desktopBus = QDBusConnection::connectToBus(address_, QStringLiteral("desktop"));
        QVERIFY(desktopBus.isConnected());
        FakeDesktop desktop;
        QVERIFY(desktopBus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &desktop,
                                          QDBusConnection::ExportAllSlots));
        QVERIFY(desktopBus.registerService(QStringLiteral("org.freedesktop.Notifications")));
        QVERIFY(desktopBus.connect(QString(), QString(), QStringLiteral("com.canonical.Unity.LauncherEntry"),
                                   QStringLiteral("Update"), &desktop, SLOT(launcherUpdate(QString, QVariantMap))));

        AppModelFixture f;
        f.addAccount("A", "me@example.com");
        f.insert(FolderRole::inbox, 1, {.messageID = "a@x", .subject = "Lunch?"});
        f.insert(FolderRole::inbox, 2, {.messageID = "b@x", .subject = "Plans", .from = "Bo <bo@example.com>"});
        DesktopHooks hooks(QDBusConnection::connectToBus(address_, QStringLiteral("app")), *f.prefs, appID);
        AppModelEnvironment base;
        base.clock = f.time;
        base.calendar = {"en_US", "UTC"};
        base.autoStart = false;
        base.installKeyMonitor = false;
        base.observeWake = false;
        f.model = std::make_unique<AppModel>(f.service, *f.prefs, hooks.environment(std::move(base)));

        // The sync engine announces new mail: the desktop shows it.
        MessageSummary mail;
        mail.id = 7;
        mail.from = Address{"Ann Example", "ann@example.com"};
        mail.subject = "Lunch?";
        mail.snippet = "Are you free at noon?";
        mail.category = MailCategory::people;
        NotificationCenter::defaultCenter().post(std::string(nimbraNewMail), std::string("A"),
                                                 {{std::string(notificationKeyMessages), std::vector{mail}}});
        QTRY_COMPARE_WITH_TIMEOUT(desktop.shown.size(), 1, qtHangGuardMs);
        QCOMPARE(desktop.shown[0].summary, QStringLiteral("Ann Example"));
        QCOMPARE(desktop.shown[0].body, QStringLiteral("Lunch?\nAre you free at noon?"));
        QCOMPARE(desktop.shown[0].hints.value(QStringLiteral("desktop-entry")).toString(), appID);

        // A reload counts two unread conversations: the launcher shows 2.
        f.reload();
        QTRY_COMPARE_WITH_TIMEOUT(desktop.badges.size(), 1, qtHangGuardMs);
        QCOMPARE(desktop.badgeApps[0], QStringLiteral("application://app.tandor.Tandor.desktop"));
        QCOMPARE(desktop.badges[0].value(QStringLiteral("count")).toLongLong(), 2);
        QCOMPARE(desktop.badges[0].value(QStringLiteral("count-visible")).toBool(), true);

        // Turning the badge off in the preferences hides it at the next reload.
        f.prefs->setDockBadge(false);
        f.reload();
        QTRY_COMPARE_WITH_TIMEOUT(desktop.badges.size(), 2, qtHangGuardMs);
        QCOMPARE(desktop.badges[1].value(QStringLiteral("count-visible")).toBool(), false);

        // With notifications off nothing more is shown.
        f.prefs->setNotifyEnabled(false);
        NotificationCenter::defaultCenter().post(std::string(nimbraNewMail), std::string("A"),
                                                 {{std::string(notificationKeyMessages), std::vector{mail}}});
        drain();
        QTest::qWait(100);
        QCOMPARE(desktop.shown.size(), 1);
        f.model.reset();
    }

    void onlyWebAddressesReachTheBrowser_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("opens");
        QTest::newRow("https") << "https://example.com/unsubscribe?id=1" << true;
        QTest::newRow("http") << "http://example.com/u" << true;
        QTest::newRow("upper-case scheme") << "HTTPS://example.com/u" << true;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("script") << "javascript:alert(1)" << false;
        QTest::newRow("no host") << "https:///nothing" << false;
        QTest::newRow("mailto") << "mailto:leave@example.com" << false;
        QTest::newRow("not an address") << "::::" << false;
    }
    void onlyWebAddressesReachTheBrowser() {
        QFETCH(QString, address);
        QFETCH(bool, opens);
        Browser browser;
        for (const char* scheme : {"http", "https", "file", "javascript", "mailto"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &browser, "open");
        Prefs prefs(std::make_unique<QSettings>(dir_.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat));
        DesktopHooks hooks(QDBusConnection(QStringLiteral("none")), prefs, appID);
        hooks.environment().openURL(address.toStdString());
        for (const char* scheme : {"http", "https", "file", "javascript", "mailto"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
        QCOMPARE(browser.opened.size(), opens ? 1 : 0);
    }
};

QTEST_MAIN(DesktopHooksTest)
#include "desktop_hooks_test.moc"
