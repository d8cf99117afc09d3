#pragma once
// Conversions between the core's values and the Qt types QML reads.
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <optional>
#include <string>

#include "platform/Date.h"

namespace nimbra::app {

inline QString qs(const std::string& text) { return QString::fromStdString(text); }
inline QString qs(const std::optional<std::string>& text) { return text ? QString::fromStdString(*text) : QString(); }
inline std::string ss(const QString& text) { return text.toStdString(); }
// An empty text means none.
inline std::optional<std::string> optionalText(const QString& text) {
    if (text.isEmpty()) return std::nullopt;
    return text.toStdString();
}
inline QDateTime qDate(Date date) {
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(date.secondsSince1970 * 1000.0));
}
inline QVariant qDate(const std::optional<Date>& date) { return date ? QVariant(qDate(*date)) : QVariant(); }

}  // namespace nimbra::app
