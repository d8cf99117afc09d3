/*
 * Turns records from five sources into one kind of entry, sorts them and groups them by day. Each
 * source has its own conversion that picks the id prefix, title, detail line, colour and icon.
 * dayItems() gathers calendar events, mail dates, invitations, scheduled sends and follow-ups in
 * that order, which matters twice: an invitation is compared with the entries gathered before it,
 * and the stable sort leaves equal entries in gathering order.
 */
#include "sections/DayItems.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "platform/Text.h"

namespace nimbra::app {

namespace {

// In seconds, and exclusive: starts 59 seconds apart can be duplicates, starts 60 apart cannot.
constexpr double duplicateWithin = 60;
// An entry shows its texts on a line or two. A calendar's texts are cut to far more than
// that, so that an event with a huge title costs no more for each of its occurrences.
constexpr std::size_t maxShownBytes = 2048;

// The platform's standard orange, green and purple.
const QColor orange(0xFF, 0x95, 0x00);
const QColor green(0x34, 0xC7, 0x59);
const QColor purple(0xAF, 0x52, 0xDE);

std::string when(bool allDay, Date date, const LocalCalendar& calendar) {
    return allDay ? std::string("All day") : calendar.shortTime(date);
}

std::string joined(std::initializer_list<std::string> pieces) {
    std::string out;
    for (const std::string& p : pieces) {
        if (!out.empty()) out += " \u00b7 ";
        out += p;
    }
    return out;
}

std::string shown(const std::string& s) { return text::prefixBytes(s, maxShownBytes); }

// The start is part of the id so that occurrences sharing an identifier stay apart: identifier
// "abc" at 1700000000 gives "cal-abc-1700000000.0".
DayItem fromEvent(const CalendarEvent& e, const LocalCalendar& calendar) {
    return {"cal-" + shown(e.identifier()) + "-" + decimalSeconds(e.start), e.start, e.allDay,
            e.title().empty() ? std::string("Event") : shown(e.title()),
            joined({when(e.allDay, e.start, calendar), shown(e.calendarTitle())}), calendarColor(e), "calendar",
            DayItem::FromCalendar{}};
}

// A date without a time becomes an all-day entry, and the kind stands in for an empty title. The
// detail reads time, kind, the amount if there is one, then "from mail".
DayItem fromMail(const UpcomingItem& u, const LocalCalendar& calendar) {
    const std::string kind = title(u.event.kind);
    std::string detail = joined({when(!u.event.hasTime, u.event.date, calendar), kind});
    if (!u.event.amount.empty()) detail += " \u00b7 " + u.event.amount;
    detail += " \u00b7 from mail";
    return {"mail-" + u.id(), u.event.date, !u.event.hasTime, u.event.title.empty() ? kind : u.event.title, detail,
            orange, "envelope", u};
}

// Any status but TENTATIVE reads as accepted, which holds only because the sources carry no
// declined invitations.
DayItem fromInvite(const AnsweredInvite& i, const LocalCalendar& calendar) {
    std::string detail = joined({when(i.allDay, i.start, calendar), i.status == "TENTATIVE" ? "maybe" : "accepted"});
    if (!i.location.empty()) detail += " \u00b7 " + i.location;
    return {"invite-" + i.id(), i.start, i.allDay, i.title, detail, green, "person.2", i};
}

DayItem fromScheduled(const ScheduledMessage& s, const LocalCalendar& calendar, const QColor& accent) {
    // A message past its time that has not gone out says so, and why.
    std::string state = "scheduled message";
    // An error wins over a pending retry when both are set; either one also changes the icon.
    if (s.error) state = "not sent: " + *s.error;
    else if (s.retrying) state = "not sent yet, trying again: " + *s.retrying;
    return {"send-" + s.id, s.sendAt, false, "Send: " + (s.subject.empty() ? std::string("(no subject)") : s.subject),
            calendar.shortTime(s.sendAt) + " \u00b7 " + state, accent,
            s.error || s.retrying ? "exclamationmark.triangle" : "clock", DayItem::Scheduled{}};
}

// Names only the first recipient, by name if there is one, else by address.
DayItem fromFollowUp(const FollowUp& f, const LocalCalendar& calendar) {
    std::string who = "anyone";
    if (!f.to.empty()) who = f.to.front().name.empty() ? f.to.front().email : f.to.front().name;
    return {"remind-" + f.id, f.due, false, "Follow up: " + f.subject,
            calendar.shortTime(f.due) + " \u00b7 no reply from " + who, purple, "bell", f};
}

// Half-open, so an entry exactly at `to` belongs to the next window and two adjoining windows
// never both list it.
bool within(Date d, Date from, Date to) { return d >= from && d < to; }

}  // namespace

// An event that overlaps the window may start before `from`, so the map can hold a day earlier
// than the window's first.
DayItemMap dayItems(const DayItemSources& sources, Date from, Date to, const LocalCalendar& calendar, const QColor& accent) {
    std::vector<DayItem> list;
    for (const CalendarEvent& e : sources.events) list.push_back(fromEvent(e, calendar));
    for (const UpcomingItem& u : sources.mail) list.push_back(fromMail(u, calendar));
    for (const AnsweredInvite& i : sources.invites) {
        // An invitation a calendar (or an earlier invitation) already shows is left out.
        const bool shown = std::any_of(list.begin(), list.end(), [&](const DayItem& item) {
            // Start and title must both agree. With matching titles, starts at 36000 and 36030 are
            // 30 seconds apart and count as one entry; at 36000 and 36060 both are listed.
            return std::abs(item.date.secondsSince1970 - i.start.secondsSince1970) < duplicateWithin &&
                   sameCalendarTitle(item.title, i.title);
        });
        if (!shown) list.push_back(fromInvite(i, calendar));
    }
    for (const ScheduledMessage& s : sources.scheduled)
        if (within(s.sendAt, from, to)) list.push_back(fromScheduled(s, calendar, accent));
    for (const FollowUp& f : sources.followUps)
        if (within(f.due, from, to)) list.push_back(fromFollowUp(f, calendar));

    // This puts the all-day entries of every day ahead of all timed ones. The grouping below keeps
    // the relative order, so each day ends up with its own all-day entries first.
    std::stable_sort(list.begin(), list.end(), [](const DayItem& a, const DayItem& b) {
        if (a.allDay != b.allDay) return a.allDay;
        return a.date < b.date;
    });
    DayItemMap days;
    for (DayItem& item : list) days[calendar.startOfDay(item.date)].push_back(std::move(item));
    return days;
}

QColor calendarColor(const CalendarEvent& event) {
    QColor own = QColor::fromString(QString::fromStdString(event.calendarColor()));
    if (own.isValid()) return own;
    static const QColor palette[] = {QColor(0x00, 0x7A, 0xFF), QColor(0xFF, 0x3B, 0x30), QColor(0x5A, 0xC8, 0xFA),
                                     QColor(0xFF, 0x2D, 0x55), QColor(0xFF, 0xCC, 0x00), QColor(0x58, 0x56, 0xD6),
                                     QColor(0xA2, 0x84, 0x5E)};
    std::uint32_t hash = 2166136261u;  // FNV-1a: stable across runs, unlike std::hash
    // The bytes are taken as unsigned so that non-ASCII titles hash alike whether or not char is
    // signed; the multiplication wraps at 32 bits.
    for (unsigned char c : event.calendarTitle()) hash = (hash ^ c) * 16777619u;
    // Calendars with equal titles share a colour, and different titles may too. An empty title
    // leaves the start value 2166136261, whose remainder by 7 is 2, the third colour.
    return palette[hash % std::size(palette)];
}

std::string decimalSeconds(Date date) {
    char buffer[64];
    // Without a precision this writes the shortest digits that read back the same; the fixed
    // format rules out an exponent.
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, date.secondsSince1970, std::chars_format::fixed);
    // A number too long for the buffer, such as 1e80 with its 81 digits, takes the fallback.
    std::string out = error == std::errc() ? std::string(buffer, end) : std::to_string(date.secondsSince1970);
    // A whole number is written without a point: "1700000000" becomes "1700000000.0".
    if (out.find('.') == std::string::npos) out += ".0";
    return out;
}

}  // namespace nimbra::app
