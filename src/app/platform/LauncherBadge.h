#pragma once
// The unread count on the app's launcher or dock icon, through the launcher-entry signal
// that desktop docks and task managers listen for on the session bus.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <cstdint>
#include <optional>

namespace nimbra::app {

class LauncherBadge {
public:
    // `appID` is the desktop application id; without one nothing is ever sent.
    LauncherBadge(QDBusConnection bus, QString appID);

    // Shows the count, or removes the badge for none. The same value is not sent twice.
    void set(std::optional<std::int64_t> count);

    // The signal for a count (none: the badge hidden).
    static QDBusMessage updateSignal(const QString& appID, std::optional<std::int64_t> count);

private:
    QDBusConnection bus_;
    QString appID_;
    std::optional<std::optional<std::int64_t>> shown_;  // empty until the first call
};

}  // namespace nimbra::app
