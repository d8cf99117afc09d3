/*
 * Decides once, at construction, whether the process has an updater, then relays its can-check
 * state and the user's check requests. When any condition fails the constructor returns early,
 * controller_ stays null and canCheck_ stays false, so a check request does nothing.
 */
#include "settings/Updates.h"

#include <QCoreApplication>
#include <QJSEngine>
#include <QPointer>

#include "AppConfig.h"

namespace nimbra::app {

Updates::Updates(Config config, const QProcessEnvironment& environment, const Factory& makeUpdater, QObject* parent)
    : QObject(parent) {
    // The variable's mere presence counts, even with an empty value.
    const bool development = environment.contains(QStringLiteral("NIMBRA_DATA_DIR"));
    if (development && environment.value(QStringLiteral("NIMBRA_DEV_UPDATES")) != QStringLiteral("1")) return;
    if (config.feed.isEmpty() || config.signingKey.isEmpty() || !makeUpdater) return;
    controller_ = makeUpdater(config);
    if (!controller_) return;
    setCanCheck(controller_->canCheck());
    // The updater may report from any thread and may outlive this object.
    QPointer<Updates> self(this);
    // The report is queued to the application's thread and self is tested there, when the call
    // runs, not when the updater reports.
    controller_->observeCanCheck([self](bool value) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [self, value] { if (self) self->setCanCheck(value); }, Qt::QueuedConnection);
    });
}

Updates& Updates::shared() {
    // No updater exists for this platform; a build that adds one passes its factory here.
    static Updates* instance = new Updates(
        Config{QString::fromUtf8(appconfig::updateFeed).trimmed(), QString::fromUtf8(appconfig::updateKey).trimmed()},
        QProcessEnvironment::systemEnvironment(), Factory{});
    return *instance;
}

Updates* Updates::create(QQmlEngine*, QJSEngine*) {
    Updates* updates = &shared();
    // The static pointer in shared() keeps this object for the whole process; without this call
    // the QML engine would own the singleton and delete it with itself.
    QJSEngine::setObjectOwnership(updates, QJSEngine::CppOwnership);
    return updates;
}

void Updates::checkForUpdates() {
    if (controller_) controller_->checkForUpdates();
}

void Updates::setCanCheck(bool value) {
    if (value == canCheck_) return;
    canCheck_ = value;
    emit canCheckChanged();
}

QString Updates::versionText(const QString& version, const QString& build) {
    // An empty build number with version "1.2" gives "1.2 (–)".
    const QString dash(QChar(0x2013));
    return (version.isEmpty() ? dash : version) + QStringLiteral(" (") + (build.isEmpty() ? dash : build) +
           QStringLiteral(")");
}

QString Updates::versionText() {
    return versionText(QString::fromUtf8(appconfig::version), QString::fromUtf8(appconfig::buildNumber));
}

}  // namespace nimbra::app
