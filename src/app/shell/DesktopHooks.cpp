/*
 * Connects the app model's environment to the desktop: notes and new mail go to the notifier, the
 * unread count to the launcher badge, and links and files to the desktop's default programs. The
 * hooks that notify and set the badge capture this object, so it must outlive every copy of the
 * environment it filled.
 */
#include "shell/DesktopHooks.h"

#include <QDesktopServices>

namespace nimbra::app {

DesktopHooks::DesktopHooks(QDBusConnection bus, const Prefs& prefs, QString appID)
    : notifications_(bus, appID), notifier_(prefs, notifications_, appID), badge_(bus, appID) {}

bool DesktopHooks::isBrowserURL(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    // The host is required too: "http:page" has an accepted scheme but names no server.
    return url.isValid() && !url.host().isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

AppModelEnvironment DesktopHooks::environment(AppModelEnvironment base) {
    base.note = [this](const QString& title, const QString& body, const QString& id) { notifier_.note(title, body, id); };
    base.announce = [this](const std::vector<MessageSummary>& messages) { notifier_.announce(messages); };
    base.setBadge = [this](std::optional<std::int64_t> count) { badge_.set(count); };
    base.openURL = [](const std::string& address) {
        const QUrl url(QString::fromStdString(address), QUrl::StrictMode);
        if (isBrowserURL(url)) QDesktopServices::openUrl(url);
    };
    // No portable way to select a file in a file manager: its folder opens.
    base.showFile = [](const std::filesystem::path& file) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(file.parent_path().string())));
    };
    return base;
}

}  // namespace nimbra::app
