#include "keys/ShortcutLabel.h"

#include <QKeySequence>
#include <QStringList>

namespace nimbra::app {

namespace {

// Arrows read better than their names on a key cap and are the same everywhere.
QString arrowOf(const QString& key) {
    if (key == QLatin1String("Up")) return QStringLiteral("\u2191");
    if (key == QLatin1String("Down")) return QStringLiteral("\u2193");
    if (key == QLatin1String("Left")) return QStringLiteral("\u2190");
    if (key == QLatin1String("Right")) return QStringLiteral("\u2192");
    return key;
}

}  // namespace

QString shortcutLabel(const QString& portable) {
    const QKeySequence sequence(portable, QKeySequence::PortableText);
    if (sequence.isEmpty()) return portable;
    // Native text of a sequence on this desktop: modifier names joined by "+".
    QStringList parts = sequence.toString(QKeySequence::NativeText).split(QStringLiteral(", "));
    for (QString& part : parts) {
        const auto plus = part.lastIndexOf(QLatin1Char('+'), part.size() - 2);
        part = plus < 0 ? arrowOf(part) : part.left(plus + 1) + arrowOf(part.mid(plus + 1));
    }
    return parts.join(QStringLiteral(", "));
}

std::string shortcutLabel(std::string_view portable) {
    return shortcutLabel(QString::fromUtf8(portable.data(), static_cast<qsizetype>(portable.size()))).toStdString();
}

}  // namespace nimbra::app
