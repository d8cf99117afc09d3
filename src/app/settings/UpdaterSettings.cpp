/*
 * Passes the updater's state and switches to the General pane through the Updates object, which
 * may hold no updater at all. The two switches are copied once at construction; after that a
 * setter changes the copy, writes it to the updater and signals. Without an updater both start as
 * false and a change stays in this object.
 */
#include "settings/UpdaterSettings.h"

#include <QDateTime>

#include "dates/Dates.h"
#include "dates/LocalCalendar.h"
#include "settings/Updates.h"

namespace nimbra::app {

namespace {
double secondsNow() { return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0; }
}  // namespace

UpdaterSettings::UpdaterSettings(QObject* parent) : UpdaterSettings(Updates::shared(), secondsNow, parent) {}

UpdaterSettings::UpdaterSettings(Updates& updates, std::function<double()> now, QObject* parent)
    : QObject(parent), updates_(&updates), now_(std::move(now)) {
    if (Updater* updater = updates.controller()) {
        checks_ = updater->automaticallyChecks();
        installs_ = updater->automaticallyDownloads();
    }
    connect(&updates, &Updates::canCheckChanged, this, &UpdaterSettings::canCheckChanged);
}

bool UpdaterSettings::available() const { return updates_ && updates_->available(); }

bool UpdaterSettings::canCheck() const { return updates_ && updates_->canCheck(); }

QString UpdaterSettings::versionText() const { return Updates::versionText(); }

// A missing Updates object, a missing updater and an updater with no recorded check all give the
// same "Not checked yet".
QString UpdaterSettings::lastCheckedText() const {
    Updater* updater = updates_ ? updates_->controller() : nullptr;
    const auto last = updater ? updater->lastCheckDate() : std::nullopt;
    if (!last) return QStringLiteral("Not checked yet");
    const LocalCalendar calendar;
    // Dates counts in seconds while Qt gives milliseconds, so 1500 ms becomes 1.5; secondsNow
    // makes the same conversion, which keeps the two moments comparable.
    const Date when{double(last->toMSecsSinceEpoch()) / 1000.0};
    return QStringLiteral("Last checked ") + QString::fromStdString(Dates::relative(when, Date{now_()}, calendar));
}

void UpdaterSettings::setChecksAutomatically(bool on) {
    // Stops a binding that writes the same value back from reaching the updater and signalling
    // again.
    if (on == checks_) return;
    checks_ = on;
    if (Updater* updater = updates_ ? updates_->controller() : nullptr) updater->setAutomaticallyChecks(on);
    emit checksChanged();
}

void UpdaterSettings::setInstallsAutomatically(bool on) {
    if (on == installs_) return;
    installs_ = on;
    if (Updater* updater = updates_ ? updates_->controller() : nullptr) updater->setAutomaticallyDownloads(on);
    emit checksChanged();
}

void UpdaterSettings::checkNow() {
    if (updates_) updates_->checkForUpdates();
}

}  // namespace nimbra::app
