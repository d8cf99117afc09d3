// The General and Notifications panes' ties to the system: the updater's rows (last check,
// the two switches written through to the updater, Check Now), and which desktop settings
// program "Open…" starts.
#include <QSignalSpy>
#include <QtTest>

#include "settings/DesktopPlaces.h"
#include "settings/UpdaterSettings.h"
#include "settings/Updates.h"

using namespace nimbra::app;

namespace {

struct FakeUpdater : Updater {
    bool can = true;
    int checks = 0;
    bool checksAutomatically = true;
    bool downloadsAutomatically = false;
    std::optional<QDateTime> last;
    bool canCheck() const override { return can; }
    void observeCanCheck(std::function<void(bool)>) override {}
    void checkForUpdates() override { ++checks; }
    bool automaticallyChecks() const override { return checksAutomatically; }
    void setAutomaticallyChecks(bool on) override { checksAutomatically = on; }
    bool automaticallyDownloads() const override { return downloadsAutomatically; }
    void setAutomaticallyDownloads(bool on) override { downloadsAutomatically = on; }
    std::optional<QDateTime> lastCheckDate() const override { return last; }
};

constexpr double now = 1'760'000'000;

}  // namespace

class SettingsGeneralTest : public QObject {
    Q_OBJECT

    FakeUpdater* updater_ = nullptr;
    std::unique_ptr<Updates> updates_;

    void makeUpdates(bool withUpdater) {
        updater_ = nullptr;
        Updates::Factory factory;
        if (withUpdater)
            factory = [this](const Updates::Config&) {
                auto made = std::make_unique<FakeUpdater>();
                updater_ = made.get();
                return made;
            };
        updates_ = std::make_unique<Updates>(Updates::Config{QStringLiteral("https://updates.example/feed"), QStringLiteral("KEY")},
                                             QProcessEnvironment(), factory);
    }

private slots:
    void withoutAnUpdaterNothingIsOffered() {
        makeUpdates(false);
        UpdaterSettings settings(*updates_, [] { return now; });
        QVERIFY(!settings.available());
        QVERIFY(!settings.canCheck());
        QVERIFY(!settings.checksAutomatically());
        settings.setChecksAutomatically(true);  // nothing to write to; does not crash
        settings.checkNow();
    }

    void lastCheck_data() {
        QTest::addColumn<double>("ago");  // negative: never checked
        QTest::addColumn<QString>("text");
        QTest::newRow("never") << -1.0 << "Not checked yet";
        QTest::newRow("a moment ago") << 30.0 << "Last checked just now";
        QTest::newRow("minutes ago") << 600.0 << "Last checked 10 min ago";
    }
    void lastCheck() {
        QFETCH(double, ago);
        QFETCH(QString, text);
        makeUpdates(true);
        QVERIFY(updater_);
        if (ago >= 0) updater_->last = QDateTime::fromMSecsSinceEpoch(qint64((now - ago) * 1000));
        UpdaterSettings settings(*updates_, [] { return now; });
        QVERIFY(settings.available());
        QCOMPARE(settings.lastCheckedText(), text);
    }

    void switchesAreReadOnceAndWrittenThrough() {
        makeUpdates(true);
        UpdaterSettings settings(*updates_, [] { return now; });
        QVERIFY(settings.checksAutomatically());
        QVERIFY(!settings.installsAutomatically());
        QSignalSpy changed(&settings, &UpdaterSettings::checksChanged);
        settings.setInstallsAutomatically(true);
        QVERIFY(updater_->downloadsAutomatically);
        settings.setChecksAutomatically(false);
        QVERIFY(!updater_->checksAutomatically);
        QCOMPARE(changed.count(), 2);
        settings.setChecksAutomatically(false);  // no change, no signal
        QCOMPARE(changed.count(), 2);
        settings.checkNow();
        QCOMPARE(updater_->checks, 1);
    }

    void notificationSettingsProgram_data() {
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("GNOME") << QStringList{"gnome-control-center", "systemsettings"} << "/usr/bin/gnome-control-center"
                               << QStringList{"notifications"};
        QTest::newRow("Plasma") << QStringList{"systemsettings"} << "/usr/bin/systemsettings"
                                << QStringList{"kcm_notifications"};
        QTest::newRow("Xfce") << QStringList{"xfce4-notifyd-config"} << "/usr/bin/xfce4-notifyd-config" << QStringList{};
        QTest::newRow("none") << QStringList{} << "" << QStringList{};
    }
    void notificationSettingsProgram() {
        QFETCH(QStringList, installed);
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        const auto launch = notificationSettingsLaunch([&](const QString& name) {
            return installed.contains(name) ? QStringLiteral("/usr/bin/") + name : QString();
        });
        if (program.isEmpty()) {
            QVERIFY(!launch);
            return;
        }
        QVERIFY(launch);
        QCOMPARE(launch->program, program);
        QCOMPARE(launch->arguments, arguments);
    }
};

QTEST_GUILESS_MAIN(SettingsGeneralTest)
#include "settings_general_test.moc"
