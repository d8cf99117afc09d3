#include "shell/AppShell.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QJSEngine>
#include <QSessionManager>

namespace nimbra::app {

AppShell::AppShell(const QProcessEnvironment& environment, QObject* parent)
    : QObject(parent),
      appearsActive_(environment.value(QStringLiteral("NIMBRA_DEV_APPEAR_ACTIVE")) == QStringLiteral("1")),
      snapshot_(environment.contains(QStringLiteral("NIMBRA_DEV_SNAPSHOT"))) {}

AppShell& AppShell::shared() {
    static AppShell* instance = new AppShell(QProcessEnvironment::systemEnvironment());  // lives for the process
    return *instance;
}

AppShell* AppShell::create(QQmlEngine*, QJSEngine*) {
    AppShell* shell = &shared();
    QJSEngine::setObjectOwnership(shell, QJSEngine::CppOwnership);
    return shell;
}

void AppShell::setCanReopen(bool value) {
    if (value == canReopen_) return;
    canReopen_ = value;
    emit canReopenChanged();
}

void AppShell::setModel(QObject* model) {
    if (model == model_) return;
    model_ = model;
    emit modelChanged();
}

void AppShell::requestQuit() {
    if (quitting_) return;
    if (!pendingSends_ || !pendingSends_->hasPendingSends()) {
        emit quitReady();
        return;
    }
    // Termination waits, without a time limit, until the held messages have gone out.
    quitting_ = true;
    emit quittingChanged();
    pendingSends_->flushPendingSends([this] {
        quitting_ = false;
        emit quittingChanged();
        emit quitReady();
    });
}

void AppShell::followSystemQuit() {
    if (termination_) return;
    termination_ = std::make_unique<TerminationSignal>([this] { requestQuit(); });
    // The session manager asks every application to save its work before the session
    // ends; what is still held for undo is the user's work here.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) { sessionEnding(); });
}

void AppShell::sessionEnding() {
    if (!pendingSends_ || !pendingSends_->hasPendingSends()) return;
    // The session manager waits for this call to return; the sends' results arrive as
    // events, so they are awaited in a local event loop.
    QEventLoop loop;
    bool sent = false;
    pendingSends_->flushPendingSends([&] {
        sent = true;
        loop.quit();
    });
    if (!sent) loop.exec();
}

void AppShell::activate(const QString& mailtoURL) {
    emit reopenRequested();
    if (mailtoURL.startsWith(QStringLiteral("mailto:"), Qt::CaseInsensitive)) emit openURLRequested(mailtoURL);
}

}  // namespace nimbra::app
