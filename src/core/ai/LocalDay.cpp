/*
 * Lets an ICU Gregorian calendar in the chosen zone zero the time of day of a moment, and falls
 * back to whole UTC days when ICU reports a failure.
 */
#include "ai/LocalDay.h"

#include <unicode/gregocal.h>
#include <unicode/timezone.h>

#include <cmath>
#include <memory>

namespace nimbra {

Date startOfDay(Date moment, std::string_view timeZoneID) {
    std::unique_ptr<icu::TimeZone> zone(
        timeZoneID.empty() ? icu::TimeZone::createDefault()
                           : icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(
                                 icu::StringPiece(timeZoneID.data(), static_cast<int32_t>(timeZoneID.size())))));
    if (!zone || *zone == icu::TimeZone::getUnknown()) zone.reset(icu::TimeZone::getGMT()->clone());
    UErrorCode status = U_ZERO_ERROR;
    // The calendar adopts the zone and deletes it, hence release().
    icu::GregorianCalendar calendar(zone.release(), status);
    // Flooring, unlike truncation, keeps moments before 1970 in their own day: -1 s gives -86400,
    // not 0.
    if (U_FAILURE(status)) return Date{std::floor(moment.secondsSince1970 / 86400) * 86400};
    calendar.setTime(moment.secondsSince1970 * 1000.0, status);
    calendar.set(UCAL_HOUR_OF_DAY, 0);
    calendar.set(UCAL_MINUTE, 0);
    calendar.set(UCAL_SECOND, 0);
    calendar.set(UCAL_MILLISECOND, 0);
    const UDate ms = calendar.getTime(status);
    if (U_FAILURE(status)) return Date{std::floor(moment.secondsSince1970 / 86400) * 86400};
    return Date{ms / 1000.0};
}

}  // namespace nimbra
