#pragma once
// What the application's model reaches on the desktop: notifications through the
// notification service, the unread badge on the launcher icon and the default browser.
// The application keeps one for as long as its model lives.
#include <QDBusConnection>
#include <QString>
#include <QUrl>

#include "model/AppModelEnvironment.h"
#include "platform/DBusNotifications.h"
#include "platform/LauncherBadge.h"
#include "shell/Notifier.h"

namespace nimbra::app {

class Prefs;

class DesktopHooks {
public:
    DesktopHooks(QDBusConnection bus, const Prefs& prefs, QString appID);
    DesktopHooks(const DesktopHooks&) = delete;
    DesktopHooks& operator=(const DesktopHooks&) = delete;

    // Fills the environment's notification, badge and browser hooks; the rest is kept.
    AppModelEnvironment environment(AppModelEnvironment base = {});

    // Mail only ever opens web addresses in the browser.
    static bool isBrowserURL(const QUrl& url);

private:
    DBusNotifications notifications_;
    Notifier notifier_;
    LauncherBadge badge_;
};

}  // namespace nimbra::app
