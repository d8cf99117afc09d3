#pragma once
// Calendar questions and locale date texts in the user's calendar, locale and time zone
// (or fixed ones, for tests), over ICU. One instance serves one thread.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Date.h"

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class Calendar;
class DateFormat;
class DateTimePatternGenerator;
class Locale;
U_NAMESPACE_END

namespace nimbra::app {

// Empty fields mean the user's current locale and time zone.
struct CalendarSettings {
    std::string locale;    // e.g. "en_US"
    std::string timeZone;  // an Olson id, e.g. "Europe/Berlin"
    friend bool operator==(const CalendarSettings&, const CalendarSettings&) = default;
};

class LocalCalendar {
public:
    explicit LocalCalendar(const CalendarSettings& settings = {});
    ~LocalCalendar();
    LocalCalendar(const LocalCalendar&) = delete;
    LocalCalendar& operator=(const LocalCalendar&) = delete;

    Date startOfDay(Date moment) const;
    bool sameDay(Date a, Date b) const;
    // Whole calendar days from the start of a's day to the start of b's day.
    std::optional<int> dayDistance(Date a, Date b) const;
    // The same wall time `days` calendar days later; nothing when the calendar cannot.
    std::optional<Date> addingDays(Date moment, int days) const;
    // H:00:00 on the day of `moment`; a skipped local time becomes the next that exists,
    // a repeated one its first occurrence.
    std::optional<Date> settingHour(Date moment, int hour) const;
    // The start of the next day strictly after `moment` whose weekday is `weekday`
    // (1 Sunday … 7 Saturday).
    std::optional<Date> nextWeekday(Date moment, int weekday) const;
    int year(Date moment) const;

    // The date in the locale's best pattern for a CLDR skeleton ("EMMMdjmm", "yMd", …).
    std::string format(Date moment, std::string_view skeleton) const;
    // The locale's short time style, no date.
    std::string shortTime(Date moment) const;

private:
    std::unique_ptr<icu::Locale> locale_;
    std::unique_ptr<icu::Calendar> calendar_;  // a prototype; every question clones it
    std::unique_ptr<icu::DateTimePatternGenerator> generator_;  // costly to build: made once
    // Costly to build too, and asked for once per entry of a busy calendar month: made on
    // first use and kept (the instance serves one thread).
    mutable std::unique_ptr<icu::DateFormat> shortTime_;
    // The formatter of each skeleton asked for, kept likewise: a list asks for a date text
    // of every row it draws.
    mutable std::map<std::string, std::unique_ptr<icu::DateFormat>, std::less<>> formats_;
};

}  // namespace nimbra::app
