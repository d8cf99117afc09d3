#include "platform/MailtoHandOff.h"

#include <unistd.h>

#include <QProcess>
#include <QStandardPaths>

namespace nimbra::app::MailtoHandOff {

Route route(const QString& defaultID, const QString& ownID, bool installed) {
    if (defaultID.isEmpty() || defaultID == ownID || !installed) return Route::ownComposer;
    return Route::desktop;
}

namespace {

bool isInstalled(const QString& desktopID) {
    // An id never names a path of its own.
    if (desktopID.isEmpty() || desktopID.contains(QLatin1Char('/')) || desktopID.startsWith(QLatin1Char('.'))) return false;
    return !QStandardPaths::locate(QStandardPaths::ApplicationsLocation, desktopID).isEmpty();
}

struct HandOff {
    QUrl url;
    QString ownID;
    std::function<void(const QUrl&)> own;
    std::function<void()> handedOn;
    std::chrono::milliseconds window;
};

// The desktop's opener, watched so a mail application that cannot be started still leaves
// the user writing. It belongs to no window and deletes itself once it ends: closing the
// message, or quitting, must not stop a mail application on its way up.
void startOpener(HandOff handOff, QObject* context) {
    auto* opener = new QProcess;
    opener->setProgram(QStringLiteral("xdg-open"));
    opener->setArguments({handOff.url.toString(QUrl::FullyEncoded)});
    // Nothing ties it to this process: no pipe that breaks when this one ends, and its own
    // session, so a terminal's hang-up or interrupt meant for this one does not reach it.
    opener->setStandardInputFile(QProcess::nullDevice());
    opener->setStandardOutputFile(QProcess::nullDevice());
    opener->setStandardErrorFile(QProcess::nullDevice());
    opener->setChildProcessModifier([] { ::setsid(); });

    const auto started = std::chrono::steady_clock::now();
    QObject::connect(opener, &QProcess::finished, opener, &QObject::deleteLater);
    QObject::connect(opener, &QProcess::finished, context,
                     [handOff, started](int code, QProcess::ExitStatus status) {
                         const bool failed = status != QProcess::NormalExit || code != 0;
                         if (failed && std::chrono::steady_clock::now() - started < handOff.window) handOff.own(handOff.url);
                         else if (handOff.handedOn) handOff.handedOn();
                     });
    QObject::connect(opener, &QProcess::errorOccurred, opener, [opener](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) opener->deleteLater();
    });
    QObject::connect(opener, &QProcess::errorOccurred, context, [handOff](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) handOff.own(handOff.url);
    });
    opener->start();
}

void handOn(HandOff handOff, const QString& defaultID, QObject* context) {
    if (route(defaultID, handOff.ownID, isInstalled(defaultID)) == Route::ownComposer) handOff.own(handOff.url);
    else startOpener(std::move(handOff), context);
}

}  // namespace

void open(const QUrl& url, const QString& ownID, QObject* context, std::function<void(const QUrl&)> own,
          std::function<void()> handedOn, std::chrono::milliseconds window) {
    HandOff handOff{url, ownID, std::move(own), std::move(handedOn), window};
    // Asked without waiting: the tool is a shell script that reads several files.
    auto* query = new QProcess(context);
    QObject::connect(query, &QProcess::finished, context, [query, handOff, context](int code, QProcess::ExitStatus status) {
        query->deleteLater();
        const bool answered = status == QProcess::NormalExit && code == 0;
        const QString id = answered ? QString::fromUtf8(query->readAllStandardOutput()).section(QLatin1Char('\n'), 0, 0).trimmed()
                                    : QString();
        handOn(handOff, id, context);
    });
    QObject::connect(query, &QProcess::errorOccurred, context, [query, handOff, context](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart) return;
        query->deleteLater();
        handOn(handOff, QString(), context);
    });
    query->start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"),
                                              QStringLiteral("x-scheme-handler/mailto")});
}

}  // namespace nimbra::app::MailtoHandOff
