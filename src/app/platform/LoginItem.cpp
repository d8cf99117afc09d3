/*
 * Turns launch at login on and off through one desktop file in the autostart folder. That file is
 * the only record of the setting: enabled() parses it afresh on each call and setEnabled() writes
 * or removes it, so edits made elsewhere are seen at once. execLine() quotes the program path for
 * the entry.
 */
#include "platform/LoginItem.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTextStream>

#include "AppConfig.h"

namespace nimbra::app {

LoginItem::LoginItem(QString autostartDir, QString executable)
    : dir_(std::move(autostartDir)), executable_(std::move(executable)) {
    if (dir_.isEmpty())
        dir_ = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart");
    // Without an application object the path stays empty, and setEnabled(true) then returns false.
    if (executable_.isEmpty() && QCoreApplication::instance())
        executable_ = QCoreApplication::applicationFilePath();
}

QString LoginItem::entryPath() const {
    return dir_ + QLatin1Char('/') + QString::fromLatin1(appconfig::appID) + QStringLiteral(".desktop");
}

bool LoginItem::enabled() const {
    QFile file(entryPath());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return false;
    QTextStream in(&file);
    bool inEntry = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Keys count only in this group; the next header of another name ends it.
            inEntry = line == QStringLiteral("[Desktop Entry]");
            continue;
        }
        if (!inEntry) continue;
        const QString key = line.section(QLatin1Char('='), 0, 0).trimmed();
        const QString value = line.section(QLatin1Char('='), 1).trimmed();
        if (key == QStringLiteral("Hidden") && value == QStringLiteral("true")) return false;
        if (key == QStringLiteral("X-GNOME-Autostart-enabled") && value == QStringLiteral("false")) return false;
    }
    // An entry with neither switch, even an empty file, counts as enabled.
    return true;
}

QString LoginItem::execLine(const QString& program) {
    // Inside double quotes the desktop entry format escapes " ` $ \ with a backslash, and
    // the value itself escapes every backslash once more; % must be doubled.
    QString quoted;
    for (QChar c : program) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    // Has to follow the loop, because it also doubles the backslashes added there: a$b became a\$b
    // and now a\\$b, and a single backslash in the path ends up as four.
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    quoted.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

bool LoginItem::setEnabled(bool on) const {
    // An entry that is already absent counts as success.
    if (!on) return !QFile::exists(entryPath()) || QFile::remove(entryPath());
    // A line break would end the Exec line in the middle of the path.
    if (executable_.isEmpty() || executable_.contains(QLatin1Char('\n')) || executable_.contains(QLatin1Char('\r')))
        return false;
    if (!QDir().mkpath(dir_)) return false;
    QSaveFile file(entryPath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) return false;
    QTextStream out(&file);
    out << "[Desktop Entry]\n"
        << "Type=Application\n"
        << "Name=Tandor\n"
        << "Exec=" << execLine(executable_) << "\n"
        << "Terminal=false\n"
        << "X-GNOME-Autostart-enabled=true\n";
    // Text still in the stream's buffer would miss the commit, which puts the finished file in
    // place of the old one in one step.
    out.flush();
    return file.commit();
}

}  // namespace nimbra::app
