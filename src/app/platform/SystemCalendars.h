#pragma once
// The bridge to the calendars the user keeps outside the mail: the calendar section reads
// their events and asks for access, and an accepted or tentatively accepted invitation is
// copied into the default calendar. It never changes or deletes an existing event, and it
// asks for access only when the user presses the section's button.
//
// `allowed` and `denied` are never both true; both false means nothing is decided yet, or
// the calendars are switched off. They change on the GUI thread only. `events` and `add`
// may be called from any thread.
#include <QObject>
#include <QString>
#include <QUrl>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "calendar/Invite.h"
#include "platform/CalendarFile.h"
#include "platform/Date.h"

namespace nimbra::app {

// The events of a range, and why some calendars could not be read (one sentence each).
struct CalendarRead {
    std::vector<CalendarEvent> events;
    std::vector<std::string> problems;

    friend bool operator==(const CalendarRead&, const CalendarRead&) = default;
};

class SystemCalendars : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool allowed READ allowed NOTIFY accessChanged)
    Q_PROPERTY(bool denied READ denied NOTIFY accessChanged)

public:
    using QObject::QObject;

    // The application's calendars, made on first use and kept until the process ends.
    static const std::shared_ptr<SystemCalendars>& shared();

    bool allowed() const { return allowed_; }
    bool denied() const { return denied_; }
    // Switched off for the whole process (a development data folder is in use): access is
    // never read or asked for, no event is read or added.
    virtual bool disabled() const = 0;
    // Where the calendars are, as the user knows the place (for the section's texts).
    virtual QString place() const = 0;
    // What the desktop opens to show the calendars to the user.
    virtual QUrl url() const = 0;

    // Asks for access and records the answer; never fails to its caller.
    virtual void ask() = 0;
    // The events of every calendar that overlap [from, to); empty without access.
    virtual CalendarRead events(Date from, Date to) = 0;
    // Copies an invitation into the default calendar: true when it is there afterwards
    // (added now, or an event of the same title already starts within a minute of it).
    virtual bool add(const MeetingInvite& invite) = 0;

signals:
    void accessChanged();

protected:
    void setAccess(bool allowed, bool denied);

private:
    std::atomic<bool> allowed_{false};
    std::atomic<bool> denied_{false};
};

}  // namespace nimbra::app
