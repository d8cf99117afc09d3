/*
 * Finds and starts the desktop's notification settings, and shows a path in the file manager. The
 * search takes its lookup as a function, so the choice of program is separate from the real search
 * path that openNotificationSettings supplies. Revealing a path tries the session bus first and
 * falls back to opening the parent folder.
 */
#include "settings/DesktopPlaces.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace nimbra::app {

std::optional<Launch> notificationSettingsLaunch(const std::function<QString(const QString&)>& find) {
    // GNOME, KDE Plasma, Xfce, in that order; the programs are started with an argument
    // list, never through a shell.
    const Launch candidates[] = {
        {QStringLiteral("gnome-control-center"), {QStringLiteral("notifications")}},
        {QStringLiteral("systemsettings"), {QStringLiteral("kcm_notifications")}},
        {QStringLiteral("xfce4-notifyd-config"), {}},
    };
    // The first program found wins, whichever desktop is running. If only systemsettings is found,
    // at /usr/bin/systemsettings, the result is that full path with kcm_notifications.
    for (const Launch& candidate : candidates) {
        const QString path = find(candidate.program);
        if (!path.isEmpty()) return Launch{path, candidate.arguments};
    }
    return std::nullopt;
}

void revealInFileManager(const std::filesystem::path& path) {
    if (path.empty()) return;
    const QString local = QString::fromStdString(path.string());
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // ShowItems takes a list of URIs, even for one item, and a startup id, which may be empty.
    call << QStringList{QUrl::fromLocalFile(local).toString()} << QString();
    // Blocks the calling thread for up to 3000 ms. A timeout or a missing service gives an error
    // message, not a reply, and so leads to the fallback.
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 3000);
    if (reply.type() == QDBusMessage::ReplyMessage) return;
    // No file manager answers on the bus: open the folder that holds it instead.
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path.parent_path().string())));
}

void DesktopPlaces::openNotificationSettings() const {
    const auto launch =
        notificationSettingsLaunch([](const QString& program) { return QStandardPaths::findExecutable(program); });
    if (launch) QProcess::startDetached(launch->program, launch->arguments);
}

}  // namespace nimbra::app
