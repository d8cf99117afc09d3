#pragma once
// What the desktop's notification service takes: one notification, and the sink that
// hands it over. The application decides what to post; this side only delivers.
#include <QString>

namespace nimbra::app {

// One notification as the desktop shows it. Notifications with the same id replace each
// other.
struct DesktopNotification {
    QString id;        // "mail-42", "followup-…", "scheduled-…"
    QString title;
    QString subtitle;  // empty for none
    QString body;
    bool sound = false;
    QString category;  // a desktop notification category, empty for none
    friend bool operator==(const DesktopNotification&, const DesktopNotification&) = default;
};

// Where notifications go: the desktop's notification service, or a test's recorder.
class NotificationSink {
public:
    virtual ~NotificationSink() = default;
    // Hands the notification over and returns without waiting; refusals are dropped.
    virtual void post(const DesktopNotification& notification) = 0;
};

}  // namespace nimbra::app
