// NetworkManager's state signals on a private bus: the watch reports each step up to a
// connected state, and nothing else.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QtTest>

#include "../support/Eventually.h"
#include "platform/NetworkWatch.h"
#include "support/PrivateBus.h"

using nimbra::testing::qtHangGuardMs;

using namespace nimbra::app;
using namespace nimbra::app::testing;

// Plays a fake network service against the watch over a real D-Bus daemon. One named connection
// claims the service name and sends state signals, and a second one carries the watch, whose
// callback counts the reports. The bus must be up before either connection opens, and it is taken
// down after both are closed.
class NetworkWatchTest : public QObject {
    Q_OBJECT

    std::unique_ptr<PrivateBus> bus_;
    QString address_;

private slots:
    void initTestCase() {
        bus_ = std::make_unique<PrivateBus>();
        if (bus_->address().isEmpty()) QSKIP("dbus-daemon is not installed");
        address_ = bus_->address();
    }
    void cleanupTestCase() {
        // Qt keeps named connections in its own registry, so going out of scope in the test does
        // not close them; they are closed by name before the bus goes.
        QDBusConnection::disconnectFromBus(QStringLiteral("network-manager"));
        QDBusConnection::disconnectFromBus(QStringLiteral("app"));
        bus_.reset();
    }

    void stepsUpToAConnectedStateAreReported() {
        QDBusConnection manager = QDBusConnection::connectToBus(address_, QStringLiteral("network-manager"));
        QVERIFY(manager.isConnected());
        QVERIFY(manager.registerService(QStringLiteral("org.freedesktop.NetworkManager")));
        int reported = 0;
        NetworkWatch watch(QDBusConnection::connectToBus(address_, QStringLiteral("app")), [&] { ++reported; });
        auto send = [&](uint state) {
            QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/NetworkManager"),
                                                             QStringLiteral("org.freedesktop.NetworkManager"),
                                                             QStringLiteral("StateChanged"));
            signal << state;
            QVERIFY(manager.send(signal));
        };

        // (state sent, reports expected after it): disconnected, connecting, global,
        // global again, disconnected, site, global. The bus keeps the signals' order.
        const QList<QPair<uint, int>> steps{{20, 0}, {40, 0}, {70, 1}, {70, 1}, {20, 1}, {60, 2}, {70, 3}};
        for (const auto& [state, expected] : steps) {
            send(state);
            // This returns as soon as the count matches, so a step that expects no change does not
            // wait. A surplus report therefore shows up as an overshoot in a later step or in the
            // final wait.
            QTRY_COMPARE_WITH_TIMEOUT(reported, expected, qtHangGuardMs);
        }
        QTest::qWait(200);
        QCOMPARE(reported, 3);
    }
};

QTEST_MAIN(NetworkWatchTest)
#include "network_watch_test.moc"
