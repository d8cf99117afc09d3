#pragma once
// The places on the desktop that settings rows lead to: the desktop's own notification
// settings, and the mail folder shown selected in the file manager.
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <filesystem>
#include <functional>
#include <optional>

class QQmlEngine;
class QJSEngine;

namespace nimbra::app {

// A program and its arguments.
struct Launch {
    QString program;
    QStringList arguments;
    friend bool operator==(const Launch&, const Launch&) = default;
};

// The notification settings of the first desktop whose settings program `find` knows (it
// returns the full path of a program, or empty); none when no desktop's is installed.
std::optional<Launch> notificationSettingsLaunch(const std::function<QString(const QString&)>& find);

// Asks the file manager to show `path` selected in its folder; else opens the folder that
// holds it. Nothing for an empty path.
void revealInFileManager(const std::filesystem::path& path);

class DesktopPlaces : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    static DesktopPlaces* create(QQmlEngine*, QJSEngine*) { return new DesktopPlaces; }

    // Opens the desktop's notification settings; nothing when there is none to open.
    Q_INVOKABLE void openNotificationSettings() const;
};

}  // namespace nimbra::app
