#pragma once
// A D-Bus daemon of the test's own, so desktop services can be played on a bus nothing else
// uses. It stops when the object goes.
#include <QProcess>
#include <QString>

#include "../../support/Eventually.h"

namespace nimbra::app::testing {

class PrivateBus {
public:
    // address() stays empty when the daemon could not start (dbus-daemon is not installed).
    PrivateBus() {
        daemon_.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (!daemon_.waitForStarted(nimbra::testing::qtHangGuardMs)) return;
        // A loaded machine can take a while to print the address.
        while (!daemon_.canReadLine() && daemon_.waitForReadyRead(nimbra::testing::qtHangGuardMs)) {
        }
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    }
    ~PrivateBus() {
        if (daemon_.state() == QProcess::NotRunning) return;
        daemon_.terminate();
        daemon_.waitForFinished(5000);
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    const QString& address() const { return address_; }

private:
    QProcess daemon_;
    QString address_;
};

}  // namespace nimbra::app::testing
