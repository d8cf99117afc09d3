/*
 * Turns application events and new mail into desktop notifications and hands them to the sink,
 * reading the preferences at each call so that a changed setting counts from the next one.
 */
#include "shell/Notifier.h"

#include "prefs/Prefs.h"

namespace nimbra::app {

Notifier::Notifier(const Prefs& prefs, NotificationSink& sink, QString appID)
    : prefs_(prefs), sink_(sink), appID_(std::move(appID)) {}

void Notifier::note(const QString& title, const QString& body, const QString& id) const {
    if (appID_.isEmpty() || !prefs_.notifyEnabled()) return;
    sink_.post(DesktopNotification{id, title, {}, body, prefs_.notifySound(), {}});
}

void Notifier::announce(const std::vector<MessageSummary>& messages) const {
    if (appID_.isEmpty() || !prefs_.notifyEnabled()) return;
    std::size_t posted = 0;
    for (const auto& m : messages) {
        // Only posted messages count towards the limit: if the first two of five are skipped by
        // the filter below, the other three are all posted.
        if (posted == maxPerAnnouncement) break;
        if (prefs_.notifyPeopleOnly() && m.category != MailCategory::people) continue;
        const QString name = QString::fromStdString(m.from.name);
        // The id comes from the message, so message 42 is posted as "mail-42".
        sink_.post(DesktopNotification{QStringLiteral("mail-") + QString::number(m.id),
                                       name.isEmpty() ? QString::fromStdString(m.from.email) : name,
                                       QString::fromStdString(m.subject), QString::fromStdString(m.snippet),
                                       prefs_.notifySound(), QStringLiteral("email.arrived")});
        ++posted;
    }
}

}  // namespace nimbra::app
