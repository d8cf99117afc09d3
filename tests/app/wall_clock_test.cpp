// Timers keep their wall-clock moments across a sleep of the computer and a change of the
// clock. A QTimer counts neither, so the time source here is made to jump while no real
// time passes, as it does for a process that slept; the wake itself is the login
// manager's PrepareForSleep signal, sent on a private system bus.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QtTest>
#include <atomic>

#include "../support/Eventually.h"
#include "support/AppModelFixture.h"
#include "support/PrivateBus.h"

using nimbra::testing::qtHangGuardMs;

using namespace nimbra;
using namespace nimbra::app;
using namespace nimbra::app::testing;

namespace {

// The login manager as far as sleeping goes: it owns its name and announces a wake.
void announceWake(const QString& address) {
    QDBusConnection login = QDBusConnection::connectToBus(address, QStringLiteral("fake-login1"));
    QVERIFY(login.isConnected());
    QVERIFY(login.registerService(QStringLiteral("org.freedesktop.login1")));
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                     QStringLiteral("org.freedesktop.login1.Manager"),
                                                     QStringLiteral("PrepareForSleep"));
    signal << false;
    QVERIFY(login.send(signal));
}

}  // namespace

class WallClockTest : public QObject {
    Q_OBJECT

    std::unique_ptr<PrivateBus> bus_;

private slots:
    void initTestCase() {
        bus_ = std::make_unique<PrivateBus>();
        // Read the first time the system bus is asked for, in the model's wake watcher.
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", bus_->address().toUtf8());
    }
    void cleanupTestCase() { bus_.reset(); }

    // A jump of the wall clock past a timer's moment fires it once the clock is told; a
    // jump short of it leaves it waiting for the rest, not for the whole wait again.
    void timersFollowTheWallClockOnceResynchronized() {
        std::atomic<double> wall = 1'700'000'000.0;
        const auto clock = AppClock::wall([&] { return Date{wall.load()}; });
        int hour = 0, day = 0;
        const auto inHour = clock->after(3600, [&] { ++hour; });
        const auto inDay = clock->after(86400, [&] { ++day; });

        wall = wall + 3600 + 5;  // the lid was closed for an hour
        QTest::qWait(50);
        QCOMPARE(hour, 0);  // the timer slept too
        clock->resynchronize();
        QTRY_COMPARE(hour, 1);
        QCOMPARE(day, 0);

        wall = wall + 86400 - 3600 - 5 - 1;  // a second before the day is over
        clock->resynchronize();
        QTest::qWait(200);
        QCOMPARE(day, 0);
        QTRY_COMPARE_WITH_TIMEOUT(day, 1, qtHangGuardMs);  // the last second, by the real clock
        QCOMPARE(hour, 1);
    }

    // The whole way: a thread snoozed for an hour, the computer asleep for two; at the wake
    // the snooze timer fires and the thread is back in the inbox.
    void aSnoozeEndsOnTimeAfterTheComputerSlept() {
        AppModelFixture f;
        f.addAccount("A", "me@example.com");
        const auto later = f.insert(FolderRole::inbox, 1, {.messageID = "later@x", .subject = "Later"});
        f.store->snooze("A", later.threadKey, Date{AppModelFixture::start + 3600});
        // The store's clock and the model's wall clock read the same time; the model's
        // timers are real ones.
        f.adjust = [&f](AppModelEnvironment& e) {
            e.clock = AppClock::wall([time = f.time] { return time->now(); });
            e.observeWake = true;
        };
        AppModel& model = f.makeModel();
        f.reload();
        QVERIFY(model.threads().empty());
        QTRY_VERIFY(model.snoozeTimerRunning());
        drain();

        f.time->advance(2 * 3600);  // asleep: the core's time moves, no timer runs
        QTest::qWait(100);
        drain();
        QVERIFY(model.threads().empty());

        announceWake(bus_->address());
        QTRY_VERIFY_WITH_TIMEOUT(!model.threads().empty(), qtHangGuardMs);
        QCOMPARE(model.threads().front().subject, std::string("Later"));
    }
};

QTEST_MAIN(WallClockTest)
#include "wall_clock_test.moc"
