/*
 * Turns a notification into a Notify call and sends it without waiting: post() passes on the
 * server id that shown_ holds for the notification's id, and the reply stores the id to replace
 * next time.
 */
#include "platform/DBusNotifications.h"

#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace nimbra::app {
namespace {

QString escapedMarkup(const QString& text) { return text.toHtmlEscaped(); }

}  // namespace

DBusNotifications::DBusNotifications(QDBusConnection bus, QString appID, QObject* parent)
    : QObject(parent), bus_(std::move(bus)), appID_(std::move(appID)) {}

QDBusMessage DBusNotifications::notifyCall(const DesktopNotification& n, uint replaces, const QString& appID) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // The service has no subtitle: it leads the body on a line of its own.
    QString body = escapedMarkup(n.body);
    // The line break goes only between two texts: subtitle "A" with an empty body gives just "A".
    if (!n.subtitle.isEmpty()) body = escapedMarkup(n.subtitle) + (body.isEmpty() ? QString() : QStringLiteral("\n") + body);
    QVariantMap hints{{QStringLiteral("desktop-entry"), appID}};
    if (!n.category.isEmpty()) hints.insert(QStringLiteral("category"), n.category);
    if (n.sound)
        hints.insert(QStringLiteral("sound-name"), QStringLiteral("message-new-email"));
    else
        hints.insert(QStringLiteral("suppress-sound"), true);
    // The argument types make up the call's D-Bus signature, so the replaced id stays unsigned and
    // the timeout a plain int; -1 leaves the time to the server.
    call << QStringLiteral("Tandor") << replaces << appID << n.title << body << QStringList() << hints << int(-1);
    return call;
}

void DBusNotifications::post(const DesktopNotification& notification) {
    if (!bus_.isConnected()) return;
    const QString id = notification.id;
    auto pending = bus_.asyncCall(notifyCall(notification, shown_.value(id, 0), appID_));
    auto* watcher = new QDBusPendingCallWatcher(pending, this);
    // The id is captured by value because the reply comes after post() has returned. An error
    // leaves the earlier server id in place.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, id](QDBusPendingCallWatcher* w) {
        QDBusPendingReply<uint> reply = *w;
        if (!reply.isError()) shown_.insert(id, reply.value());
        w->deleteLater();
    });
}

}  // namespace nimbra::app
