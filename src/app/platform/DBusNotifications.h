#pragma once
// Notifications through the desktop's org.freedesktop.Notifications service on the
// session bus. A notification posted again under the same id replaces the one shown.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QHash>
#include <QObject>

#include "platform/DesktopNotification.h"

namespace nimbra::app {

class DBusNotifications : public QObject, public NotificationSink {
    Q_OBJECT
public:
    DBusNotifications(QDBusConnection bus, QString appID, QObject* parent = nullptr);

    void post(const DesktopNotification& notification) override;

    // The Notify call for a notification; `replaces` is the server's id of the one it
    // replaces, 0 for none. Mail text is escaped because servers may read markup.
    static QDBusMessage notifyCall(const DesktopNotification& notification, uint replaces, const QString& appID);

private:
    QDBusConnection bus_;
    QString appID_;
    QHash<QString, uint> shown_;  // our id -> the server's id
};

}  // namespace nimbra::app
