/*
 * Holds one process-wide object that C++ reaches through shared and QML through create, and
 * reports changes and requests to its listeners as signals.
 */
#include "platform/AppShell.h"

#include <QJSEngine>

namespace nimbra::app {

// The first switch needs the value "1" exactly; the second is on whenever its variable exists,
// even as "0".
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
    // Without this the QML engine could claim the object and delete it while C++ still uses it.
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
    // A repeated request during the flush is ignored, so the flush starts once.
    if (quitting_) return;
    if (!pendingSends_ || !pendingSends_->hasPendingSends()) {
        emit quitReady();
        return;
    }
    // Termination waits, without a time limit, until the held messages have gone out.
    quitting_ = true;
    emit quittingChanged();
    pendingSends_->flushPendingSends([this] { emit quitReady(); });
}

void AppShell::activate(const QString& mailtoURL) {
    emit reopenRequested();
    // The scheme matches in any case; other text only reopens.
    if (mailtoURL.startsWith(QStringLiteral("mailto:"), Qt::CaseInsensitive)) emit openURLRequested(mailtoURL);
}

}  // namespace nimbra::app
