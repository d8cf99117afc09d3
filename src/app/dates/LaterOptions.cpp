/*
 * Gives each choice its title and turns it into a moment counted from a given one. Day and hour
 * steps go through the calendar, so "8 in the morning" stays 8 across a clock change, while the
 * choices in hours add plain elapsed time. The titles are also the raw values that fromRawValue()
 * compares with, so changing a title means text kept under the old one is no longer recognised.
 */
#include "dates/LaterOptions.h"

namespace nimbra::app {
namespace {

constexpr int monday = 2, saturday = 7;  // weekdays count from 1 for Sunday

// The next calendar day at the same wall time; `from` itself when the calendar cannot.
Date nextDay(Date from, const LocalCalendar& calendar) { return calendar.addingDays(from, 1).value_or(from); }
// Never `from`'s own day unless the calendar fails: on a Saturday, asking for Saturday gives the
// one a week later.
Date nextWeekday(Date from, int weekday, const LocalCalendar& calendar) {
    return calendar.nextWeekday(from, weekday).value_or(from);
}
// Minutes and seconds become zero; when the calendar cannot set the hour, `day` keeps its time.
Date atHour(Date day, int hour, const LocalCalendar& calendar) { return calendar.settingHour(day, hour).value_or(day); }

}  // namespace

std::string rawValue(SnoozeOption option) {
    switch (option) {
        case SnoozeOption::laterToday: return "Later today";
        case SnoozeOption::tomorrow: return "Tomorrow morning";
        case SnoozeOption::weekend: return "This weekend";
        case SnoozeOption::nextWeek: return "Next week";
    }
    return {};
}

std::string rawValue(SendLaterOption option) {
    switch (option) {
        case SendLaterOption::inAnHour: return "In 1 hour";
        case SendLaterOption::thisEvening: return "This evening";
        case SendLaterOption::tomorrow: return "Tomorrow morning";
        case SendLaterOption::monday: return "Monday morning";
    }
    return {};
}

// The enumerators are numbered by their days (1, 3, 7), so a new choice must be given its day
// count as its value.
int rawValue(ReminderOption option) { return static_cast<int>(option); }

// Compared against the list instead of cast, so a count such as 2 gives nothing and not an unnamed
// enumerator.
std::optional<ReminderOption> reminderOption(int days) {
    for (auto option : allReminderOptions)
        if (rawValue(option) == days) return option;
    return std::nullopt;
}

std::string label(ReminderOption option) {
    switch (option) {
        case ReminderOption::day: return "1 day";
        case ReminderOption::threeDays: return "3 days";
        case ReminderOption::week: return "1 week";
    }
    return {};
}

Date date(SnoozeOption option, Date from, const LocalCalendar& calendar) {
    switch (option) {
        // Three hours of elapsed time, which may pass midnight: 22:30 gives 01:30 the next day.
        case SnoozeOption::laterToday: return from.adding(10800);
        case SnoozeOption::tomorrow: return atHour(nextDay(from, calendar), 8, calendar);
        // Chosen on a Saturday, even before 9:00, this means the Saturday of the following week.
        case SnoozeOption::weekend: return atHour(nextWeekday(from, saturday, calendar), 9, calendar);
        case SnoozeOption::nextWeek: return atHour(nextWeekday(from, monday, calendar), 8, calendar);
    }
    return from;
}

std::optional<Date> date(SendLaterOption option, Date from, const LocalCalendar& calendar) {
    switch (option) {
        case SendLaterOption::inAnHour: return from.adding(3600);
        case SendLaterOption::thisEvening: {
            Date evening = atHour(from, 18, calendar);
            // Needs more than half an hour's lead: at 17:29 there are 1860 seconds left and the
            // choice applies, at 17:30 exactly 1800 and it does not. After 18:00 the difference is
            // negative, which also rules it out.
            if (evening.timeIntervalSince(from) > 1800) return evening;
            return std::nullopt;
        }
        case SendLaterOption::tomorrow: return atHour(nextDay(from, calendar), 8, calendar);
        case SendLaterOption::monday: {
            Date day = nextWeekday(from, monday, calendar);
            // One day's distance means `from` is a Sunday, when "Tomorrow morning" already gives
            // the same Monday at 8:00. On a Monday the distance is 7, and the choice stays.
            if (calendar.dayDistance(from, day) == 1) return std::nullopt;
            return atHour(day, 8, calendar);
        }
    }
    return std::nullopt;
}

}  // namespace nimbra::app

namespace nimbra {
template <>
std::optional<app::SnoozeOption> fromRawValue<app::SnoozeOption>(std::string_view raw) {
    // The match is exact, including case; unknown text gives nothing.
    for (auto option : app::allSnoozeOptions)
        if (app::rawValue(option) == raw) return option;
    return std::nullopt;
}
template <>
std::optional<app::SendLaterOption> fromRawValue<app::SendLaterOption>(std::string_view raw) {
    for (auto option : app::allSendLaterOptions)
        if (app::rawValue(option) == raw) return option;
    return std::nullopt;
}
}  // namespace nimbra
