#pragma once
// The application's desktop notifications: new mail, reminders that have fallen due and
// scheduled messages that could not be sent. The preferences decide whether anything is
// posted, whether it makes a sound and whether new mail is announced only from people.
#include <QString>
#include <vector>

#include "model/Message.h"
#include "platform/DesktopNotification.h"

namespace nimbra::app {

class Prefs;

class Notifier {
public:
    static constexpr std::size_t maxPerAnnouncement = 3;

    // `appID` is the desktop application id; without one nothing is ever posted.
    Notifier(const Prefs& prefs, NotificationSink& sink, QString appID);

    // The desktop shows notifications without asking; there is nothing to request.
    void requestPermission() const {}
    // One notification with that title, body and id.
    void note(const QString& title, const QString& body, const QString& id) const;
    // New-mail notifications for up to three of the messages, in the given order.
    void announce(const std::vector<MessageSummary>& messages) const;

private:
    const Prefs& prefs_;
    NotificationSink& sink_;
    QString appID_;
};

}  // namespace nimbra::app
