#pragma once
// One iCalendar file (.ics) read as a calendar: its title and colour, and its events.
// Times are read in the zones the file names (see ICalendar::Zones). Repeating events are
// expanded for the range asked for as RFC 5545 says: DTSTART is always the first
// occurrence, then their rules (RRULE, several of them joined as RFC 2445 allowed) as
// libical follows them (but yearly ones by week number, see WeekNumberRule), dates added
// (RDATE) or left out (EXDATE; a date left out of a timed series leaves out that day of
// the series' clock, as libical does), and occurrences moved (RECURRENCE-ID; for a series
// of days, the override of a day replaces that day's occurrence however its RECURRENCE-ID
// is written; one with RANGE=THISANDFUTURE moves all later occurrences alike). An EXDATE
// or RECURRENCE-ID in UTC names a clock reading of a series of floating times, and a
// floating one a clock reading of a series in a zone, as its UNTIL does. An event whose
// rule libical does not accept shows its first occurrence
// only, and the range is reported as incomplete, as it is wherever a limit left
// occurrences out. Of two copies of one event (one UID, no RECURRENCE-ID, or the same one) the
// one with the higher SEQUENCE, then the later DTSTAMP, is the event; of a property
// written twice where RFC 5545 allows one, the first counts.
// Occurrences of all-day events end at a local midnight, and share their event's texts.
//
// Reading is bounded and never trusts the file: a text that is not a calendar is an
// error with the user's sentence; a broken event is skipped; invalid UTF-8 is repaired; a
// component whose END line is missing or mistyped ends where the next event begins.
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Date.h"

namespace nimbra::app {

// The texts of one event, which all its occurrences share.
struct EventTexts {
    std::string identifier;  // the event's UID
    std::string title;       // empty when the event has none
    std::string location;
    std::string calendarTitle;
    std::string calendarColor;  // "#rrggbb" or a colour name from the file; empty when none

    friend bool operator==(const EventTexts&, const EventTexts&) = default;
};

// One occurrence of an event of the user's calendars.
struct CalendarEvent {
    std::shared_ptr<const EventTexts> texts = std::make_shared<const EventTexts>();  // never null
    Date start;
    Date end;  // not before start
    bool allDay = false;

    const std::string& identifier() const { return texts->identifier; }
    const std::string& title() const { return texts->title; }
    const std::string& location() const { return texts->location; }
    const std::string& calendarTitle() const { return texts->calendarTitle; }
    const std::string& calendarColor() const { return texts->calendarColor; }

    friend bool operator==(const CalendarEvent& a, const CalendarEvent& b) {
        return *a.texts == *b.texts && a.start == b.start && a.end == b.end && a.allDay == b.allDay;
    }
};

// A file that is not a calendar; what() is the sentence shown to the user.
class CalendarFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class CalendarFile {
public:
    // Files larger than this are not read.
    static constexpr std::size_t maxBytes = 16 * 1024 * 1024;
    // Events kept from one file: the first ones; the reader is told how many were left out.
    static constexpr std::size_t maxEvents = 50'000;

    // Reads a calendar text; `fileTitle` names the calendar when the file gives no name,
    // and the file in error sentences. Throws CalendarFileError.
    static CalendarFile read(std::string_view text, const std::string& fileTitle);

    const std::string& title() const { return title_; }
    const std::string& color() const { return color_; }
    std::size_t eventCount() const;
    // Events past the first maxEvents of the file, which are not read.
    std::size_t eventsLeftOut() const { return eventsLeftOut_; }

    struct Occurrences {
        std::vector<CalendarEvent> events;
        bool complete = true;  // false when a limit against hostile files left some out
    };
    // The occurrences that overlap [from, to): an event without length counts when its
    // start lies in the range. In file order, each event's occurrences by time. Repeating
    // rules are followed only over the range (their earlier steps are skipped or counted),
    // so a long history costs nothing.
    Occurrences events(Date from, Date to) const;

    struct Record;

    CalendarFile();
    ~CalendarFile();
    CalendarFile(CalendarFile&&) noexcept;
    CalendarFile& operator=(CalendarFile&&) noexcept;

private:
    std::string title_;
    std::string color_;
    std::vector<Record> records_;
    std::size_t eventsLeftOut_ = 0;
};

// Two titles are the same under Unicode canonical equivalence; letter case counts.
bool sameCalendarTitle(std::string_view a, std::string_view b);

}  // namespace nimbra::app
