/*
 * Reads and changes the desktop's mailto handler by running xdg-mime as a child process. Both
 * asynchronous requests go through runTool(), which returns without waiting and reports to a
 * callback; makeDefault() chains two runs, one to set the default and one to query it.
 * applicationName() turns the id the tool prints into a name for display, and
 * installDesktopEntry() provides the entry that the id refers to.
 */
#include "platform/MailtoHandler.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTextStream>

#include "platform/LoginItem.h"

namespace nimbra::app::MailtoHandler {
namespace {
const QString scheme = QStringLiteral("x-scheme-handler/mailto");
}  // namespace

QString applicationName(const QString& desktopID) {
    QString fallback = desktopID;
    // Drops the 8 characters of ".desktop", so "mail.desktop" falls back to "mail".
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
        // Only the untranslated name matches: a line such as "Name[de]=" does not start with
        // "Name=".
        if (inEntry && line.startsWith(QStringLiteral("Name="))) {
            QString name = line.mid(5).trimmed();
            return name.isEmpty() ? fallback : name;
        }
    }
    return fallback;
}

bool installDesktopEntry(const QString& desktopID, const QString& executable) {
    // An existing entry is left untouched, even if it starts another executable.
    if (!QStandardPaths::locate(QStandardPaths::ApplicationsLocation, desktopID).isEmpty()) return true;
    // A slash would lead out of the applications folder, and a line break would cut the Exec line
    // short.
    if (desktopID.contains(QLatin1Char('/')) || executable.isEmpty() || executable.contains(QLatin1Char('\n')) ||
        executable.contains(QLatin1Char('\r')))
        return false;
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    if (folder.isEmpty() || !QDir().mkpath(folder)) return false;
    QSaveFile file(QDir(folder).filePath(desktopID));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) return false;
    QTextStream out(&file);
    // The %u, which the launcher replaces with the link, is added after execLine(), since that
    // function doubles percent signs and would turn it into plain text.
    out << "[Desktop Entry]\n"
        << "Type=Application\n"
        << "Name=Tandor\n"
        << "Comment=Read and write mail\n"
        << "Exec=" << LoginItem::execLine(executable) << " %u\n"
        << "Terminal=false\n"
        << "Categories=Network;Email;\n"
        << "MimeType=" << scheme << ";\n"
        << "StartupNotify=true\n";
    // The stream's buffer must reach the file before commit() moves it into place.
    out.flush();
    return file.commit();
}

namespace {

// Runs xdg-mime with `arguments` and hands `done` whether it ended well and what it printed.
void runTool(const QStringList& arguments, QObject* context, std::function<void(bool, QByteArray)> done) {
    // The context owns the process, so destroying it early ends the tool and done is never called.
    auto* process = new QProcess(context);
    QObject::connect(process, &QProcess::finished, context,
                     [process, done](int code, QProcess::ExitStatus status) {
                         // Deletion is deferred because this runs inside the process's own signal,
                         // and the output is still read below.
                         process->deleteLater();
                         done(status == QProcess::NormalExit && code == 0, process->readAllStandardOutput());
                     });
    QObject::connect(process, &QProcess::errorOccurred, context, [process, done](QProcess::ProcessError error) {
        // A tool that cannot start emits no finished(), so it is reported here. A crash emits both
        // signals and is left to the handler above; otherwise done would run twice.
        if (error != QProcess::FailedToStart) return;
        process->deleteLater();
        done(false, {});
    });
    process->start(QStringLiteral("xdg-mime"), arguments);
}

// The desktop entry a query's output names; empty for none.
QString namedEntry(const QByteArray& output) {
    // Keeps the first line without its line break: "a.desktop\n" becomes "a.desktop", and empty
    // output stays empty.
    return QString::fromUtf8(output).section(QLatin1Char('\n'), 0, 0).trimmed();
}

}  // namespace

void readDefaultAppName(QObject* context, std::function<void(QString)> done) {
    runTool({QStringLiteral("query"), QStringLiteral("default"), scheme}, context,
            [done](bool answered, const QByteArray& output) {
                const QString id = answered ? namedEntry(output) : QString();
                done(id.isEmpty() ? QStringLiteral("None") : applicationName(id));
            });
}

void makeDefault(const QString& desktopID, const QString& executable, QObject* context,
                 std::function<void(bool)> done) {
    if (!installDesktopEntry(desktopID, executable)) {
        // Queued, so that done runs from the context's event loop and not inside this call.
        QMetaObject::invokeMethod(context, [done] { done(false); }, Qt::QueuedConnection);
        return;
    }
    // The tool can succeed and still leave another default in force: only its answer to
    // the question afterwards says whether the change took.
    runTool({QStringLiteral("default"), desktopID, scheme}, context, [desktopID, context, done](bool ok, const QByteArray&) {
        if (!ok) {
            done(false);
            return;
        }
        runTool({QStringLiteral("query"), QStringLiteral("default"), scheme}, context,
                [desktopID, done](bool answered, const QByteArray& output) {
                    // A failed query counts as failure too, even though the tool accepted the
                    // change before it.
                    done(answered && namedEntry(output) == desktopID);
                });
    });
}

}  // namespace nimbra::app::MailtoHandler
