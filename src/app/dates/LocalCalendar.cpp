/*
 * Does calendar arithmetic and locale formatting through ICU. The constructor sets up one
 * prototype calendar with its locale and zone, and each calculation works on a clone of it, so no
 * call leaves a changed time behind for the next. Formatters are made on first use and kept.
 * Because const methods fill these caches, threads must not format through one object at the same
 * time. ICU reports errors by status code; here they become an empty optional, an empty string or
 * a fallback value.
 */
#include "dates/LocalCalendar.h"

#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

namespace nimbra::app {
namespace {

// ICU counts milliseconds since 1970 as a double, so fractions of a second survive the conversion
// both ways.
UDate toUDate(Date d) { return d.secondsSince1970 * 1000.0; }
Date fromUDate(UDate u) { return Date{u / 1000.0}; }

// The clone keeps the prototype's zone and wall time options. Null when ICU refuses the time,
// which callers must check.
std::unique_ptr<icu::Calendar> at(const icu::Calendar& prototype, Date moment) {
    std::unique_ptr<icu::Calendar> cal(prototype.clone());
    UErrorCode status = U_ZERO_ERROR;
    cal->setTime(toUDate(moment), status);
    return U_SUCCESS(status) ? std::move(cal) : nullptr;
}

std::optional<Date> timeOf(icu::Calendar& cal) {
    UErrorCode status = U_ZERO_ERROR;
    UDate u = cal.getTime(status);
    if (U_FAILURE(status)) return std::nullopt;
    return fromUDate(u);
}

// set() only records the fields; the moment is worked out when timeOf() reads it. Milliseconds are
// cleared too, because sameDay() compares the results for equality.
void clearTime(icu::Calendar& cal, int hour) {
    cal.set(UCAL_HOUR_OF_DAY, hour);
    cal.set(UCAL_MINUTE, 0);
    cal.set(UCAL_SECOND, 0);
    cal.set(UCAL_MILLISECOND, 0);
}

std::string utf8(const icu::UnicodeString& s) {
    std::string out;
    s.toUTF8String(out);
    return out;
}

}  // namespace

LocalCalendar::LocalCalendar(const CalendarSettings& settings) {
    locale_ = std::make_unique<icu::Locale>(settings.locale.empty() ? icu::Locale::getDefault()
                                                                     : icu::Locale(settings.locale.c_str()));
    // ICU answers an unknown zone name with a zone that behaves like GMT, not with null.
    std::unique_ptr<icu::TimeZone> zone(settings.timeZone.empty()
                                            ? icu::TimeZone::createDefault()
                                            : icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(settings.timeZone)));
    UErrorCode status = U_ZERO_ERROR;
    // createInstance() takes ownership of the zone, even when it fails, hence release().
    calendar_.reset(icu::Calendar::createInstance(zone.release(), *locale_, status));
    if (U_FAILURE(status) || !calendar_) {
        status = U_ZERO_ERROR;
        // The plain GMT calendar steps in so that the lines below and the methods have a prototype
        // to work with.
        calendar_.reset(icu::Calendar::createInstance(icu::TimeZone::getGMT()->clone(), icu::Locale::getRoot(), status));
    }
    // Settles wall times that a clock change skips or repeats. Where clocks jump from 2:00 to
    // 3:00, 2:30 becomes 3:00; where midnight itself is skipped, the day starts at the first valid
    // time after it. Of a time that occurs twice, the earlier is taken.
    calendar_->setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
    calendar_->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
    status = U_ZERO_ERROR;
    generator_.reset(icu::DateTimePatternGenerator::createInstance(*locale_, status));
    // Without a generator, format() returns an empty string for a skeleton.
    if (U_FAILURE(status)) generator_.reset();
}

LocalCalendar::~LocalCalendar() = default;

Date LocalCalendar::startOfDay(Date moment) const {
    auto cal = at(*calendar_, moment);
    if (!cal) return moment;
    clearTime(*cal, 0);
    return timeOf(*cal).value_or(moment);
}

bool LocalCalendar::sameDay(Date a, Date b) const { return startOfDay(a) == startOfDay(b); }

std::optional<int> LocalCalendar::dayDistance(Date a, Date b) const {
    // Both moments are moved to the start of their day first, so 23:50 to 00:10 the next day
    // counts as 1 although only twenty minutes pass. The result is negative when `b` is on an
    // earlier day.
    auto cal = at(*calendar_, startOfDay(a));
    if (!cal) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    int days = cal->fieldDifference(toUDate(startOfDay(b)), UCAL_DATE, status);
    if (U_FAILURE(status)) return std::nullopt;
    return days;
}

std::optional<Date> LocalCalendar::addingDays(Date moment, int days) const {
    auto cal = at(*calendar_, moment);
    if (!cal) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    // Adds calendar days and keeps the wall time, so one day can last 23 or 25 hours across a
    // clock change.
    cal->add(UCAL_DATE, days, status);
    if (U_FAILURE(status)) return std::nullopt;
    return timeOf(*cal);
}

// Stays on the same calendar day, so the result may lie before `moment`: 14:37 set to hour 9 gives
// 9:00 that morning.
std::optional<Date> LocalCalendar::settingHour(Date moment, int hour) const {
    auto cal = at(*calendar_, moment);
    if (!cal) return std::nullopt;
    clearTime(*cal, hour);
    return timeOf(*cal);
}

std::optional<Date> LocalCalendar::nextWeekday(Date moment, int weekday) const {
    // Starts at 1 to leave out the day of `moment`; seven steps reach each weekday once. From a
    // Wednesday (4), Monday (2) is found at i = 5. A fresh clone each round keeps `i` counted from
    // `moment`.
    for (int i = 1; i <= 7; ++i) {
        auto cal = at(*calendar_, moment);
        if (!cal) return std::nullopt;
        UErrorCode status = U_ZERO_ERROR;
        cal->add(UCAL_DATE, i, status);
        if (U_FAILURE(status)) return std::nullopt;
        if (cal->get(UCAL_DAY_OF_WEEK, status) != weekday || U_FAILURE(status)) continue;
        clearTime(*cal, 0);
        return timeOf(*cal);
    }
    return std::nullopt;
}

int LocalCalendar::year(Date moment) const {
    auto cal = at(*calendar_, moment);
    UErrorCode status = U_ZERO_ERROR;
    // The extended year runs on across eras, so years that restart with an era are not mistaken
    // for each other. 0 when the calendar cannot take the moment.
    return cal ? cal->get(UCAL_EXTENDED_YEAR, status) : 0;
}

std::string LocalCalendar::format(Date moment, std::string_view skeleton) const {
    // Kept by skeleton, as finding the pattern and building a formatter is costly. Failures return
    // before the insertion, so they are tried again on the next call.
    auto known = formats_.find(skeleton);
    if (known == formats_.end()) {
        if (!generator_) return {};
        UErrorCode status = U_ZERO_ERROR;
        icu::UnicodeString pattern = generator_->getBestPattern(icu::UnicodeString::fromUTF8(skeleton), status);
        if (U_FAILURE(status)) return {};
        auto formatter = std::make_unique<icu::SimpleDateFormat>(pattern, *locale_, status);
        if (U_FAILURE(status)) return {};
        // The formatter starts out in the system's default zone; without this its texts could
        // disagree with the day arithmetic above.
        formatter->setCalendar(*calendar_);
        known = formats_.emplace(std::string(skeleton), std::move(formatter)).first;
    }
    icu::UnicodeString out;
    known->second->format(toUDate(moment), out);
    return utf8(out);
}

std::string LocalCalendar::shortTime(Date moment) const {
    if (!shortTime_) {
        // Uses the locale's own short time style instead of a skeleton, so it needs no generator
        // and works even where format() returns nothing.
        shortTime_.reset(icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, *locale_));
        if (!shortTime_) return {};
        shortTime_->setCalendar(*calendar_);
    }
    icu::UnicodeString out;
    shortTime_->format(toUDate(moment), out);
    return utf8(out);
}

}  // namespace nimbra::app
