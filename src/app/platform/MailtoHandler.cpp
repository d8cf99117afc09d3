#include "platform/MailtoHandler.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTextStream>

namespace nimbra::app::MailtoHandler {
namespace {
const QString scheme = QStringLiteral("x-scheme-handler/mailto");
constexpr int queryTimeoutMs = 5000;
}  // namespace

QString applicationName(const QString& desktopID) {
    QString fallback = desktopID;
    if (fallback.endsWith(QStringLiteral(".desktop"))) fallback.chop(8);
    // Ids may not name a path: "a-b.desktop" lives in applications/ or applications/a/b.desktop.
    if (desktopID.contains(QLatin1Char('/')) || desktopID.startsWith(QLatin1Char('.'))) return fallback;
    QString path = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, desktopID);
    if (path.isEmpty()) return fallback;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return fallback;
    QTextStream in(&file);
    bool inEntry = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inEntry = line == QStringLiteral("[Desktop Entry]");
            continue;
        }
        if (inEntry && line.startsWith(QStringLiteral("Name="))) {
            QString name = line.mid(5).trimmed();
            return name.isEmpty() ? fallback : name;
        }
    }
    return fallback;
}

QString defaultAppName() {
    QProcess process;
    process.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), scheme});
    if (!process.waitForFinished(queryTimeoutMs) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        process.kill();
        process.waitForFinished(1000);
        return QStringLiteral("None");
    }
    const QString id = QString::fromUtf8(process.readAllStandardOutput()).section(QLatin1Char('\n'), 0, 0).trimmed();
    if (id.isEmpty()) return QStringLiteral("None");
    return applicationName(id);
}

void makeDefault(const QString& desktopID, QObject* context, std::function<void(bool)> done) {
    auto* process = new QProcess(context);
    QObject::connect(process, &QProcess::finished, context,
                     [process, done](int code, QProcess::ExitStatus status) {
                         process->deleteLater();
                         done(status == QProcess::NormalExit && code == 0);
                     });
    QObject::connect(process, &QProcess::errorOccurred, context, [process, done](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart) return;
        process->deleteLater();
        done(false);
    });
    process->start(QStringLiteral("xdg-mime"), {QStringLiteral("default"), desktopID, scheme});
}

}  // namespace nimbra::app::MailtoHandler
