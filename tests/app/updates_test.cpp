// The update check: when an updater is made at all, how its can-check state is mirrored,
// and the version text.
#include <QSignalSpy>
#include <QtTest>
#include <algorithm>
#include <array>
#include <new>

#include "settings/Updates.h"

using namespace nimbra::app;

namespace {

// A hand-steered updater: its answers are fixed, it counts the checks asked of it, and it keeps
// the callback it is given so that a test can report a change whenever, and from whichever thread,
// it likes.
struct FakeUpdater : Updater {
    bool can = true;
    int checks = 0;
    // Empty until observeCanCheck() fills it, and calling an empty std::function throws, so a test
    // fires it only after building an Updates. Firing it leaves can as it was: a later false from
    // Updates comes from the reported value, not from asking the fake again.
    std::function<void(bool)> changed;
    bool canCheck() const override { return can; }
    void observeCanCheck(std::function<void(bool)> f) override { changed = std::move(f); }
    void checkForUpdates() override { ++checks; }
    bool automaticallyChecks() const override { return true; }
    void setAutomaticallyChecks(bool) override {}
    bool automaticallyDownloads() const override { return false; }
    void setAutomaticallyDownloads(bool) override {}
    std::optional<QDateTime> lastCheckDate() const override { return std::nullopt; }
};

QProcessEnvironment environment(std::initializer_list<std::pair<const char*, const char*>> vars) {
    QProcessEnvironment env;
    for (auto [name, value] : vars) env.insert(QString::fromLatin1(name), QString::fromLatin1(value));
    return env;
}

}  // namespace

class UpdatesTest : public QObject {
    Q_OBJECT

    FakeUpdater* made_ = nullptr;
    Updates::Factory factory() {
        return [this](const Updates::Config&) {
            auto updater = std::make_unique<FakeUpdater>();
            // Taken before the return hands ownership to the caller, so made_ only observes and
            // must not be used once the owner has destroyed the fake.
            made_ = updater.get();
            return updater;
        };
    }

private slots:
    // Qt Test runs this before every data row too. Without it, the pointer left by "configured"
    // would make "no key" fail its check that no updater was made.
    void init() { made_ = nullptr; }

    void whenChecksAreOn_data() {
        QTest::addColumn<QString>("feed");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QProcessEnvironment>("env");
        QTest::addColumn<bool>("on");
        const QString feed = QStringLiteral("https://updates.example/feed.xml");
        QTest::newRow("configured") << feed << "KEY" << environment({}) << true;
        QTest::newRow("no key") << feed << "" << environment({}) << false;
        QTest::newRow("no feed") << "" << "KEY" << environment({}) << false;
        QTest::newRow("development run") << feed << "KEY" << environment({{"NIMBRA_DATA_DIR", "/tmp/x"}}) << false;
        // An empty NIMBRA_DATA_DIR still marks a development run: here only the value 1 turns
        // checks on, while "yes" and an empty value in the next rows leave them off.
        QTest::newRow("development with updates") << feed << "KEY"
                                                  << environment({{"NIMBRA_DATA_DIR", ""}, {"NIMBRA_DEV_UPDATES", "1"}}) << true;
        QTest::newRow("development, other value") << feed << "KEY"
                                                  << environment({{"NIMBRA_DATA_DIR", ""}, {"NIMBRA_DEV_UPDATES", "yes"}}) << false;
        QTest::newRow("development, empty value") << feed << "KEY"
                                                  << environment({{"NIMBRA_DATA_DIR", ""}, {"NIMBRA_DEV_UPDATES", ""}}) << false;
        // Without NIMBRA_DATA_DIR the flag has no say, so even "0" leaves checks on.
        QTest::newRow("updates flag alone") << feed << "KEY" << environment({{"NIMBRA_DEV_UPDATES", "0"}}) << true;
    }
    void whenChecksAreOn() {
        QFETCH(QString, feed);
        QFETCH(QString, key);
        QFETCH(QProcessEnvironment, env);
        QFETCH(bool, on);
        Updates updates({feed, key}, env, factory());
        QCOMPARE(updates.available(), on);
        QCOMPARE(updates.canCheck(), on);  // the fake updater can check at once
        // A null pointer shows that the factory was not even called when checks are off.
        QCOMPARE(made_ != nullptr, on);
    }

    void noUpdaterOnThisPlatformMeansChecksOff() {
        // Feed, key and environment match the "configured" row, so the empty factory alone turns
        // checks off.
        Updates updates({QStringLiteral("https://updates.example/feed.xml"), QStringLiteral("KEY")}, environment({}), {});
        QVERIFY(!updates.available());
        QVERIFY(!updates.canCheck());
        updates.checkForUpdates();  // does nothing, and does not crash
    }

    void canCheckFollowsTheUpdaterFromAnyThread() {
        Updates updates({QStringLiteral("f"), QStringLiteral("k")}, environment({}), factory());
        QSignalSpy spy(&updates, &Updates::canCheckChanged);
        // The join ends the callback, but its effect may still wait in this thread's event queue,
        // so the next line runs the event loop until the signal arrives.
        std::thread([&] { made_->changed(false); }).join();
        QTRY_COMPARE(spy.count(), 1);
        QVERIFY(!updates.canCheck());
        made_->changed(false);
        QCoreApplication::processEvents();
        QCOMPARE(spy.count(), 1);  // an equal value announces nothing
        // The request reaches the updater even though the mirrored state is now false.
        updates.checkForUpdates();
        QCOMPARE(made_->checks, 1);
    }

    // The updater may report after the wrapper is gone. The wrapper lives in storage the
    // test keeps and fills with a pattern once it is destroyed, so a change that still
    // reached it would show as a write there (or end the program).
    void aChangeAfterTheWrapperIsGoneChangesNothing() {
        alignas(Updates) std::array<unsigned char, sizeof(Updates)> storage;
        auto* updates = new (storage.data()) Updates(Updates::Config{QStringLiteral("f"), QStringLiteral("k")},
                                                     environment({}), factory());
        QVERIFY(updates->canCheck());
        // Copied while the fake is alive, because destroying the wrapper may destroy the fake and
        // its stored function as well.
        std::function<void(bool)> changed = made_->changed;
        // Placement new needs an explicit destructor call, and the fill must come after it, since
        // the destructor still uses those bytes.
        updates->~Updates();
        storage.fill(0xA5);
        changed(false);
        // Runs whatever the call may have queued, so that a late write would land before the bytes
        // are compared.
        QCoreApplication::processEvents();
        QVERIFY(std::all_of(storage.begin(), storage.end(), [](unsigned char b) { return b == 0xA5; }));
    }

    void versionText_data() {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("build");
        QTest::addColumn<QString>("text");
        QTest::newRow("both") << "2.1" << "417" << "2.1 (417)";
        // Each empty part is replaced by an en dash separately, so the version stays when only the
        // build is absent.
        QTest::newRow("no build") << "2.1" << "" << QStringLiteral("2.1 (\u2013)");
        QTest::newRow("neither") << "" << "" << QStringLiteral("\u2013 (\u2013)");
    }
    void versionText() {
        QFETCH(QString, version);
        QFETCH(QString, build);
        QFETCH(QString, text);
        QCOMPARE(Updates::versionText(version, build), text);
    }
};

// Creates a QCoreApplication, which the event processing above needs, without requiring a display.
QTEST_GUILESS_MAIN(UpdatesTest)
#include "updates_test.moc"
