/*
 * Claims a name on the bus and takes one of three roles: the owner serves later launches, a launch
 * that finds the name taken forwards its link, and the rest run alone.
 */
#include "platform/SingleInstance.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace nimbra::app {
namespace {
const QString objectPath = QStringLiteral("/app/tandor/Tandor");
}

SingleInstance::SingleInstance(QDBusConnection bus, QString serviceName, QObject* parent)
    : QObject(parent), bus_(std::move(bus)), service_(std::move(serviceName)) {}

SingleInstance::Role SingleInstance::claim(const QString& mailtoURL) {
    if (!bus_.isConnected()) return Role::alone;
    if (bus_.registerService(service_)) {
        bus_.registerObject(objectPath, this, QDBusConnection::ExportScriptableSlots);
        return Role::primary;
    }
    // The service name doubles as the interface name, so it must equal the class's D-Bus Interface
    // or the call misses Activate.
    QDBusMessage call = QDBusMessage::createMethodCall(service_, objectPath, service_, QStringLiteral("Activate"));
    call << mailtoURL;
    const QDBusMessage reply = bus_.call(call, QDBus::Block, 5000);
    return reply.type() == QDBusMessage::ReplyMessage ? Role::secondary : Role::alone;
}

void SingleInstance::Activate(const QString& url) { emit activated(url); }

}  // namespace nimbra::app
