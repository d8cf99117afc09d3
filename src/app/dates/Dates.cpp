/*
 * Chooses a fixed word or a locale pattern by how far a moment lies from `now`. The checks run
 * from near to far and the first match wins, so their order matters. Days are calendar days, not
 * spans of 24 hours.
 */
#include "dates/Dates.h"

#include "platform/Text.h"

namespace nimbra::app::Dates {

// A skeleton only names the wanted fields; the locale sets their order and punctuation, and "j"
// takes its usual 12 or 24 hour clock.
std::string full(Date date, const LocalCalendar& calendar) { return calendar.format(date, "EMMMdjmm"); }

std::string relative(Date date, Date now, const LocalCalendar& calendar) {
    // A future date gives negative seconds and so reads "just now". The division truncates: 125
    // seconds are "2 min ago".
    const double seconds = now.timeIntervalSince(date);
    if (seconds < 90) return "just now";
    if (seconds < 3600) return std::to_string(static_cast<long long>(seconds / 60)) + " min ago";
    return calendar.shortTime(date);
}

std::string shortDate(Date date, Date now, const LocalCalendar& calendar) {
    if (calendar.sameDay(date, now)) return calendar.shortTime(date);
    auto distance = calendar.dayDistance(date, now);
    if (distance == 1) return "Yesterday";
    // Stops at 6 because a distance of 7 would show today's own weekday name. Future dates have a
    // negative distance and fall through to the month and day.
    if (distance && *distance >= 1 && *distance <= 6) return calendar.format(date, "EEEE");
    if (calendar.year(date) == calendar.year(now)) return calendar.format(date, "MMMd");
    return calendar.format(date, "yMd");
}

std::string soon(Date date, Date now, const LocalCalendar& calendar) {
    // Full hours lose their minutes: "3:00 PM" becomes "3 PM", while "9:30 AM" stays.
    const std::string time = text::replaceAll(calendar.format(date, "jm"), ":00", "");
    if (calendar.sameDay(date, now)) return "today " + time;
    // The arguments are the reverse of those in shortDate(), so that days ahead count as positive.
    auto distance = calendar.dayDistance(now, date);
    if (distance == 1) return "tomorrow " + time;
    if (distance && *distance >= 1 && *distance <= 6) return calendar.format(date, "E") + " " + time;
    return calendar.format(date, "MMMd");
}

std::string group(Date date, Date now, const LocalCalendar& calendar) {
    if (date > now || calendar.sameDay(date, now)) return "Today";
    auto distance = calendar.dayDistance(date, now);
    if (distance == 1) return "Yesterday";
    // Counts days, not calendar weeks: on a Monday, last Wednesday is 5 days back and still "This
    // Week".
    if (!distance || *distance <= 6) return "This Week";
    if (*distance <= 13) return "Last Week";
    if (calendar.year(date) == calendar.year(now)) return calendar.format(date, "MMMM");
    return calendar.format(date, "MMMMy");
}

}  // namespace nimbra::app::Dates
