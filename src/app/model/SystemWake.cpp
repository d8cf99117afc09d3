/*
 * Subscribes to a signal on the system bus and runs the given callback when it carries false.
 */
#include "model/SystemWake.h"

#include <QDBusConnection>

namespace nimbra::app {

SystemWake::SystemWake(std::function<void()> onWake, QObject* parent) : QObject(parent), onWake_(std::move(onWake)) {
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) return;
    // The slot is matched by its text at run time, so its signature must follow the method's.
    bus.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
                SLOT(prepareForSleep(bool)));
}

void SystemWake::prepareForSleep(bool sleeping) {
    if (!sleeping && onWake_) onWake_();
}

}  // namespace nimbra::app
