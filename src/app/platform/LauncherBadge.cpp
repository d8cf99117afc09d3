/*
 * Publishes a count for the app's launcher icon as a D-Bus broadcast: set() has updateSignal()
 * build the message and skips a number equal to the last one sent.
 */
#include "platform/LauncherBadge.h"

#include <QVariantMap>

namespace nimbra::app {

LauncherBadge::LauncherBadge(QDBusConnection bus, QString appID) : bus_(std::move(bus)), appID_(std::move(appID)) {}

QDBusMessage LauncherBadge::updateSignal(const QString& appID, std::optional<std::int64_t> count) {
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/app/tandor/Tandor/launcher"),
                                                     QStringLiteral("com.canonical.Unity.LauncherEntry"),
                                                     QStringLiteral("Update"));
    // No count goes out as 0 with count-visible false, while a real 0 is marked visible.
    const QVariantMap properties{{QStringLiteral("count"), QVariant::fromValue<qint64>(count.value_or(0))},
                                 {QStringLiteral("count-visible"), count.has_value()}};
    signal << QStringLiteral("application://") + appID + QStringLiteral(".desktop") << properties;
    return signal;
}

void LauncherBadge::set(std::optional<std::int64_t> count) {
    if (appID_.isEmpty() || !bus_.isConnected()) return;
    if (shown_ == count) return;
    // A refused send leaves shown_ as it was, so the next call with that number tries again.
    if (bus_.send(updateSignal(appID_, count))) shown_ = count;
}

}  // namespace nimbra::app
