/*
 * Formats dates through ICU in the default locale and time zone. The invitation and upcoming lines
 * join a day text, built from a skeleton of wanted fields, with a short time. Upcoming dates first
 * go through a count of calendar days, which decides between a relative word and a written date.
 */
#include "reader/ReaderDates.h"

#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>

#include <memory>

#include "platform/Text.h"

namespace nimbra::app::reader::ReaderDates {

namespace {

// ICU counts in milliseconds since 1970, so the seconds are scaled.
UDate udate(Date d) { return d.secondsSince1970 * 1000.0; }

std::string fromUnicode(const icu::UnicodeString& s) {
    std::string out;
    s.toUTF8String(out);
    return out;
}

// The skeleton only names the fields; the generator picks their order and punctuation for the
// locale. A failure at any step gives an empty string.
std::string withSkeleton(Date date, const char* skeleton) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale = icu::Locale::getDefault();
    std::unique_ptr<icu::DateTimePatternGenerator> generator(icu::DateTimePatternGenerator::createInstance(locale, status));
    if (U_FAILURE(status)) return {};
    const icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString(skeleton), status);
    if (U_FAILURE(status)) return {};
    icu::SimpleDateFormat format(pattern, locale, status);
    if (U_FAILURE(status)) return {};
    icu::UnicodeString out;
    format.format(udate(date), out);
    return fromUnicode(out);
}

std::string shortTime(Date date) {
    std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createTimeInstance(icu::DateFormat::kShort));
    if (!format) return {};
    icu::UnicodeString out;
    format->format(udate(date), out);
    return fromUnicode(out);
}

// Days between the calendar days of two moments in the default time zone.
int dayDistance(Date from, Date to) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(status));
    if (U_FAILURE(status)) return 0;
    // Starting from midnight makes the count follow calendar days rather than elapsed hours: from
    // Friday 23:00 to Saturday 01:00 is two hours, but 25 from Friday's midnight, so one day.
    calendar->setTime(udate(from), status);
    calendar->set(UCAL_HOUR_OF_DAY, 0);
    calendar->set(UCAL_MINUTE, 0);
    calendar->set(UCAL_SECOND, 0);
    calendar->set(UCAL_MILLISECOND, 0);
    const int days = calendar->fieldDifference(udate(to), UCAL_DATE, status);
    return U_FAILURE(status) ? 0 : days;
}

}  // namespace

std::string inviteWhen(Date start, const Date* end, bool allDay) {
    const std::string day = withSkeleton(start, "EEEEMMMMd");
    if (allDay) return day + ", all day";
    std::string out = day + ", " + shortTime(start);
    // Only the time of the end is written, never its day; a null `end` leaves the line at the
    // start time.
    if (end) out += " \u2013 " + shortTime(*end);
    return out;
}

std::string monthBadge(Date date) { return text::uppercased(withSkeleton(date, "MMM")); }
std::string dayOfMonth(Date date) { return withSkeleton(date, "d"); }

std::string upcomingWhen(Date date, bool hasTime, Date now) {
    const int days = dayDistance(now, date);
    std::string out = days == 0 ? "Today" : days == 1 ? "Tomorrow" : withSkeleton(date, "EEEdMMM");
    if (hasTime) out += ", " + shortTime(date);
    return out;
}

}  // namespace nimbra::app::reader::ReaderDates
