#include "platform/MailtoHandOff.h"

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

void handOn(const QUrl& url, const QString& defaultID, const QString& ownID, const std::function<void(const QUrl&)>& own) {
    // Started on its own, as the desktop's opener is for any link: it may wait for the mail
    // application it starts, which must outlive this one.
    if (route(defaultID, ownID, isInstalled(defaultID)) == Route::ownComposer ||
        !QProcess::startDetached(QStringLiteral("xdg-open"), {url.toString(QUrl::FullyEncoded)}))
        own(url);
}

}  // namespace

void open(const QUrl& url, const QString& ownID, QObject* context, std::function<void(const QUrl&)> own) {
    // Asked without waiting: the tool is a shell script that reads several files.
    auto* query = new QProcess(context);
    QObject::connect(query, &QProcess::finished, context, [query, url, ownID, own](int code, QProcess::ExitStatus status) {
        query->deleteLater();
        const bool answered = status == QProcess::NormalExit && code == 0;
        const QString id = answered ? QString::fromUtf8(query->readAllStandardOutput()).section(QLatin1Char('\n'), 0, 0).trimmed()
                                    : QString();
        handOn(url, id, ownID, own);
    });
    QObject::connect(query, &QProcess::errorOccurred, context, [query, url, ownID, own](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart) return;
        query->deleteLater();
        handOn(url, QString(), ownID, own);
    });
    query->start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"),
                                              QStringLiteral("x-scheme-handler/mailto")});
}

}  // namespace nimbra::app::MailtoHandOff
