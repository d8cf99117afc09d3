#pragma once
// One iCalendar file (.ics) read as a calendar: its title and colour, and its events.
// Repeating events are expanded for the range asked for: their rules (RRULE) as libical
// follows them, dates added (RDATE) or left out (EXDATE), and occurrences moved
// (RECURRENCE-ID). An event whose rule libical does not accept shows its first occurrence
// only, and the range is reported as incomplete.
//
// Reading is bounded and never trusts the file: a text that is not a calendar is an
// error with the user's sentence; a broken event is skipped; invalid UTF-8 is repaired.
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Date.h"

namespace nimbra::app {

// One occurrence of an event of the user's calendars.
struct CalendarEvent {
    std::string identifier;  // the event's UID, shared by the occurrences of a repeating event
    std::string title;       // empty when the event has none
    Date start;
    Date end;  // not before start
    bool allDay = false;
    std::string location;
    std::string calendarTitle;
    std::string calendarColor;  // "#rrggbb" or a colour name from the file; empty when none

    friend bool operator==(const CalendarEvent&, const CalendarEvent&) = default;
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
    // Events kept from one file.
    static constexpr std::size_t maxEvents = 50'000;

    // Reads a calendar text; `fileTitle` names the calendar when the file gives no name,
    // and the file in error sentences. Throws CalendarFileError.
    static CalendarFile read(std::string_view text, const std::string& fileTitle);

    const std::string& title() const { return title_; }
    const std::string& color() const { return color_; }
    std::size_t eventCount() const;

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
};

// Two titles are the same under Unicode canonical equivalence; letter case counts.
bool sameCalendarTitle(std::string_view a, std::string_view b);

}  // namespace nimbra::app
