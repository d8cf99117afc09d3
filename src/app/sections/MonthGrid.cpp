/*
 * Answers month and day questions by cloning one ICU calendar that the constructor sets up, moving
 * the clone field by field and reading its time back as a Date. The prototype itself is not moved
 * after construction, so one question cannot disturb the next. The grid and the month comparison
 * both rest on monthContaining(). Where ICU fails, the month and grid methods give back an empty
 * result or the moment they were handed.
 */
#include "sections/MonthGrid.h"

#include <unicode/calendar.h>
#include <unicode/dtfmtsym.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

namespace nimbra::app {

struct MonthGrid::Prototype {
    std::unique_ptr<icu::Locale> locale;
    std::unique_ptr<icu::Calendar> calendar;  // every question clones it
};

namespace {

constexpr UDate millis(Date d) { return d.secondsSince1970 * 1000.0; }

std::unique_ptr<icu::Calendar> at(const icu::Calendar& prototype, Date moment) {
    std::unique_ptr<icu::Calendar> cal(prototype.clone());
    UErrorCode status = U_ZERO_ERROR;
    cal->setTime(millis(moment), status);
    return U_SUCCESS(status) ? std::move(cal) : nullptr;
}

std::optional<Date> timeOf(const icu::Calendar& cal) {
    UErrorCode status = U_ZERO_ERROR;
    const UDate u = cal.getTime(status);
    if (U_FAILURE(status)) return std::nullopt;
    return Date{u / 1000.0};
}

// ICU only marks the fields here and works out the time at the next read. A midnight that the zone
// skips is resolved then, by the option the clone took from the prototype.
void toStartOfDay(icu::Calendar& cal) {
    cal.set(UCAL_HOUR_OF_DAY, 0);
    cal.set(UCAL_MINUTE, 0);
    cal.set(UCAL_SECOND, 0);
    cal.set(UCAL_MILLISECOND, 0);
}

}  // namespace

MonthGrid::MonthGrid(const CalendarSettings& settings) : calendar_(std::make_unique<Prototype>()), local_(settings) {
    calendar_->locale = std::make_unique<icu::Locale>(settings.locale.empty() ? icu::Locale::getDefault()
                                                                              : icu::Locale(settings.locale.c_str()));
    std::unique_ptr<icu::TimeZone> zone(settings.timeZone.empty()
                                            ? icu::TimeZone::createDefault()
                                            : icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(settings.timeZone)));
    UErrorCode status = U_ZERO_ERROR;
    // The calendar takes ownership of the zone, hence release().
    calendar_->calendar.reset(icu::Calendar::createInstance(zone.release(), *calendar_->locale, status));
    if (U_FAILURE(status) || !calendar_->calendar) {
        // ICU calls do nothing when handed a failed status, so it is cleared before the fallback
        // is made.
        status = U_ZERO_ERROR;
        calendar_->calendar.reset(icu::Calendar::createInstance(icu::TimeZone::getGMT()->clone(), icu::Locale::getRoot(), status));
    }
    // Midnight that a time change skips is the first moment of the day that exists.
    calendar_->calendar->setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
}

MonthGrid::~MonthGrid() = default;

Date MonthGrid::monthContaining(Date moment) const {
    auto cal = at(*calendar_->calendar, moment);
    if (!cal) return moment;
    cal->set(UCAL_DATE, 1);
    toStartOfDay(*cal);
    return timeOf(*cal).value_or(moment);
}

std::optional<Date> MonthGrid::shifted(Date month, int months) const {
    auto cal = at(*calendar_->calendar, month);
    if (!cal) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    // ICU keeps the day within the new month: 31 January plus one month is 28 or 29 February. Pass
    // the start of a month to get the start of another.
    cal->add(UCAL_MONTH, months, status);
    if (U_FAILURE(status)) return std::nullopt;
    return timeOf(*cal);
}

std::vector<Date> MonthGrid::days(Date month) const {
    const icu::Calendar& prototype = *calendar_->calendar;
    auto first = at(prototype, monthContaining(month));
    if (!first) return {};
    UErrorCode status = U_ZERO_ERROR;
    // The first grid day: back from the month's first day to the calendar's first weekday.
    const int weekday = first->get(UCAL_DAY_OF_WEEK, status);
    const int lastDay = first->getActualMaximum(UCAL_DATE, status);
    if (U_FAILURE(status)) return {};
    // With Monday first (2) and a month that begins on Wednesday (4), lead is (4 - 2 + 7) % 7 = 2.
    // The + 7 keeps a Sunday (1) start from going negative: it gives 6. With 31 days, the count
    // below is (2 + 31 + 6) / 7 = 5 weeks, so 35.
    const int lead = (weekday - prototype.getFirstDayOfWeek() + 7) % 7;
    // Whole weeks: the leading days, the month, and the days that complete the last week.
    const int count = ((lead + lastDay + 6) / 7) * 7;
    auto day = at(prototype, monthContaining(month));
    day->add(UCAL_DATE, -lead, status);
    toStartOfDay(*day);
    std::vector<Date> out;
    out.reserve(std::size_t(count));
    for (int i = 0; i < count && U_SUCCESS(status); ++i) {
        auto moment = timeOf(*day);
        if (!moment) break;
        out.push_back(*moment);
        // Steps by calendar day, since a day with a time change is not 24 hours long. The reset
        // matters after a day that began at 01:00: the next one would otherwise begin at 01:00
        // too.
        day->add(UCAL_DATE, 1, status);
        toStartOfDay(*day);
    }
    // A failure on the way leaves the list short; the caller gets a whole grid or none.
    if (out.size() != std::size_t(count)) return {};
    return out;
}

std::vector<std::string> MonthGrid::weekdaySymbols() const {
    UErrorCode status = U_ZERO_ERROR;
    icu::DateFormatSymbols symbols(*calendar_->locale, status);
    if (U_FAILURE(status)) return {};
    int32_t count = 0;
    const icu::UnicodeString* names = symbols.getWeekdays(count, icu::DateFormatSymbols::FORMAT, icu::DateFormatSymbols::ABBREVIATED);
    if (count < 8) return {};  // position 0 is empty; 1 Sunday … 7 Saturday
    std::vector<std::string> out;
    const int first = firstWeekday();
    for (int i = 0; i < 7; ++i) {
        std::string name;
        // With Monday first (2), i = 0 reads position 2 and i = 6 wraps to position 1, Sunday.
        names[1 + (first - 1 + i) % 7].toUTF8String(name);
        out.push_back(std::move(name));
    }
    return out;
}

int MonthGrid::firstWeekday() const { return int(calendar_->calendar->getFirstDayOfWeek()); }

int MonthGrid::dayOfMonth(Date moment) const {
    auto cal = at(*calendar_->calendar, moment);
    UErrorCode status = U_ZERO_ERROR;
    return cal ? cal->get(UCAL_DATE, status) : 0;
}

// Compares first instants, so the same month of two different years does not match.
bool MonthGrid::sameMonth(Date a, Date b) const { return monthContaining(a) == monthContaining(b); }

}  // namespace nimbra::app
