#pragma once
// The entries of the calendar section: what happens on a day, gathered from the user's
// calendars, dates found in mail, answered invitations, scheduled sends and follow-up
// reminders; an answered invitation that a calendar already shows appears once. Within a
// day, all-day entries come first, then by time; equal keys keep the gathering order.
#include <QColor>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "dates/LocalCalendar.h"
#include "model/AnsweredInvite.h"
#include "model/Event.h"
#include "model/Outbox.h"
#include "platform/CalendarFile.h"
#include "platform/Date.h"

namespace nimbra::app {

struct DayItem {
    struct FromCalendar {
        friend bool operator==(const FromCalendar&, const FromCalendar&) = default;
    };
    struct Scheduled {
        friend bool operator==(const Scheduled&, const Scheduled&) = default;
    };
    // Where the entry came from, with the record needed to open it.
    using Source = std::variant<UpcomingItem, FollowUp, AnsweredInvite, FromCalendar, Scheduled>;

    std::string id;  // unique within one load
    Date date;
    bool allDay = false;
    std::string title;
    std::string detail;  // "10:00 AM · Work", "All day · accepted · Room 4"
    QColor color;
    std::string icon;  // a symbol name
    Source source;

    friend bool operator==(const DayItem&, const DayItem&) = default;
};

// What one load gathered for the window [from, to).
struct DayItemSources {
    std::vector<CalendarEvent> events;      // overlapping the window, in the calendars' order
    std::vector<UpcomingItem> mail;         // starting in the window, by date
    std::vector<AnsweredInvite> invites;    // starting in the window, by start, none declined
    std::vector<ScheduledMessage> scheduled;  // all of the app model's; the window is applied here
    std::vector<FollowUp> followUps;          // likewise
};

// The day lists keyed by the start of their day in the calendar.
using DayItemMap = std::map<Date, std::vector<DayItem>>;

DayItemMap dayItems(const DayItemSources& sources, Date from, Date to, const LocalCalendar& calendar, const QColor& accent);

// The colour a calendar is drawn in: its own when it names a readable one, else one of a
// few picked by its title, the same every time.
QColor calendarColor(const CalendarEvent& event);

// A time as the shortest decimal that reads back the same, with at least one digit after
// the point ("1700000000.0", "1700000000.25").
std::string decimalSeconds(Date date);

}  // namespace nimbra::app
