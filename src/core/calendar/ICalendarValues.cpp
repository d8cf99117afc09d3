/*
 * Turns the text of iCalendar property values into dates, integers, addresses and plain text, and
 * writes instants and text back in that form. A date is first cut into clock fields by character
 * position and paired with a zone; only then is the pair turned into an instant. Input that does
 * not parse gives an empty optional, not an exception. Nothing here keeps state of its own: zones
 * come from the caller's Zones, or from the computer's default.
 */
#include "calendar/ICalendarValues.h"

#include <unicode/gregocal.h>
#include <unicode/timezone.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <memory>

#include "calendar/ICalendarLines.h"
#include "platform/Text.h"

namespace nimbra::ICalendar {
namespace {

// A decimal integer with an optional sign, nothing else.
std::optional<std::int64_t> signedDecimal(std::string_view s) {
    // from_chars reads a minus sign but refuses a plus, so one plus is taken off first.
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    if (s.empty() || s[0] == '+') return std::nullopt;
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
    // The end check refuses trailing text such as "12a"; a number too large for 64 bits comes back
    // as an error.
    if (error != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return value;
}

std::optional<std::int64_t> decimal(std::u32string_view digits) {
    std::string ascii;
    for (char32_t c : digits) {
        // Checked before the cast, which would cut U+0131 down to 0x31, the digit "1".
        if (c > 0x7F) return std::nullopt;
        ascii += static_cast<char>(c);
    }
    return signedDecimal(ascii);
}

struct Fields {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

Fields fieldsOf(Date instant, const icu::TimeZone& zone) {
    UErrorCode status = U_ZERO_ERROR;
    icu::GregorianCalendar calendar(zone, icu::Locale::getRoot(), status);
    // ICU counts in milliseconds. Rounding down, not toward zero, puts half a second before 1970
    // at 23:59:59 of the day before.
    calendar.setTime(std::floor(instant.secondsSince1970) * 1000.0, status);
    Fields f;
    // The extended year runs on through zero and below, where UCAL_YEAR would restart in each era.
    f.year = calendar.get(UCAL_EXTENDED_YEAR, status);
    // ICU counts months from 0.
    f.month = calendar.get(UCAL_MONTH, status) + 1;
    f.day = calendar.get(UCAL_DATE, status);
    f.hour = calendar.get(UCAL_HOUR_OF_DAY, status);
    f.minute = calendar.get(UCAL_MINUTE, status);
    f.second = calendar.get(UCAL_SECOND, status);
    return f;
}

}  // namespace

std::optional<DateReading> reading(std::string_view rawValue, const std::map<std::string, std::string>& parameters,
                                   const Zones& zones) {
    std::string value = trimmedValue(rawValue);
    if (value.ends_with('z')) value.back() = 'Z';  // RFC 5545's grammar takes its letters in either case
    // Without the Z, a full date and time is exactly 15 characters, and UTF-32 makes each position
    // a character, not a byte.
    std::u32string chars = text::toUTF32(text::replaceAll(value, "Z", ""));
    auto number = [&](std::size_t from, std::size_t count) -> std::optional<std::int64_t> {
        // Also keeps substr from throwing when the start lies past the end.
        if (chars.size() < from + count) return std::nullopt;
        return decimal(std::u32string_view(chars).substr(from, count));
    };
    auto year = number(0, 4), month = number(4, 2), day = number(6, 2);
    if (!year || !month || !day) return std::nullopt;
    DateReading out;
    out.allDay = chars.size() < 15 || chars[8] != U'T';
    // Ranges are not checked: month 13 of 2026 carries into January 2027 when the reading is
    // turned into seconds.
    out.wall = WallTime{int(*year), int(*month), int(*day)};
    if (!out.allDay) {
        // An unreadable time field counts as 0, while an unreadable date field above refuses the
        // whole value.
        out.wall.hour = int(number(9, 2).value_or(0));
        out.wall.minute = int(number(11, 2).value_or(0));
        out.wall.second = int(number(13, 2).value_or(0));
    }
    // A day keeps the current zone even when a TZID names another: read there, it would
    // show (and be answered) as the day before or after.
    if (value.ends_with('Z'))
        out.zone = Zone::utc();
    else if (auto tzid = parameters.find("TZID"); tzid != parameters.end() && !out.allDay)
        out.zone = zones.named(tzid->second);
    else if (!out.allDay)
        out.zone = zones.floating();
    // An all-day value without a Z still holds the default Zone, which looks up the computer's
    // zone when instant() is called.
    return out;
}

std::optional<DateValue> date(std::string_view value, const std::map<std::string, std::string>& parameters,
                              const Zones& zones) {
    auto read = reading(value, parameters, zones);
    if (!read) return std::nullopt;
    return DateValue{read->instant(), read->allDay};
}

std::optional<std::int64_t> integer(std::string_view value) { return signedDecimal(trimmedValue(value)); }

std::optional<Address> person(std::string_view rawValue, const std::map<std::string, std::string>& parameters) {
    std::string lower = text::asciiLower(rawValue), value;
    std::size_t copied = 0;
    // Positions found in the lowered copy are used on rawValue, so both must have the same length.
    // Each prefix is skipped by its 7 characters, whatever its case.
    for (std::size_t at; (at = lower.find("mailto:", copied)) != std::string::npos; copied = at + 7)
        value.append(rawValue.substr(copied, at - copied));
    value.append(rawValue.substr(copied));
    value = trimmedValue(value);
    if (value.find('@') == std::string::npos) return std::nullopt;
    std::string name;
    if (auto cn = parameters.find("CN"); cn != parameters.end()) {
        name = unescape(cn->second);
        std::size_t b = name.find_first_not_of("\" ");
        // A name of nothing but quotes and spaces becomes empty.
        name = b == std::string::npos ? std::string() : name.substr(b, name.find_last_not_of("\" ") - b + 1);
    }
    return Address{name, value};
}

std::string escape(std::string_view value) {
    // Backslashes go first: later steps add their own, which would otherwise be doubled.
    std::string out = text::replaceAll(value, "\\", "\\\\");
    out = text::replaceAll(out, ";", "\\;");
    out = text::replaceAll(out, ",", "\\,");
    // CR LF is joined before lone CRs are handled, or one line break would be written as two.
    out = text::replaceAll(out, "\r\n", "\n");
    out = text::replaceAll(out, "\r", "\n");
    out = text::replaceAll(out, "\n", "\\n");
    return text::replacingControls(out);
}

std::string unescape(std::string_view value) {
    std::string s = text::replaceAll(value, "\\n", "\n");
    s = text::replaceAll(s, "\\N", "\n");
    s = text::replaceAll(s, "\\,", ",");
    s = text::replaceAll(s, "\\;", ";");
    return text::replaceAll(s, "\\\\", "\\");
}

std::string stamp(Date instant) {
    Fields f = fieldsOf(instant, *icu::TimeZone::getGMT());
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%04d%02d%02dT%02d%02d%02dZ", f.year, f.month, f.day, f.hour, f.minute, f.second);
    return buffer;
}

std::string dayStamp(Date instant) {
    // createDefault hands over ownership, unlike getGMT above, whose zone belongs to ICU.
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
    Fields f = fieldsOf(instant, *zone);
    char buffer[32];
    // The day can differ from the one stamp() writes: 22:00 UTC on 31 January gives 20260201 in a
    // zone three hours ahead.
    std::snprintf(buffer, sizeof buffer, "%04d%02d%02d", f.year, f.month, f.day);
    return buffer;
}

}  // namespace nimbra::ICalendar
