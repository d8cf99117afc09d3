#include "imap/MailDate.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "imap/Decimal.h"

namespace nimbra {

namespace {

using Wide = __int128;

// Each "(" up to the next ")" removed, in one pass; an unclosed "(" and all after it stay.
std::string withoutComments(std::string_view text) {
    std::string s;
    s.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto open = text.find('(', i);
        const auto close = open == std::string_view::npos ? open : text.find(')', open + 1);
        if (close == std::string_view::npos) break;
        s.append(text.substr(i, open - i));
        i = close + 1;
    }
    s.append(text.substr(i));
    return s;
}

std::vector<std::string_view> splitFields(std::string_view s, std::string_view separators) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (start < s.size()) {
        const auto end = s.find_first_of(separators, start);
        const auto piece = s.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (!piece.empty()) fields.push_back(piece);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return fields;
}

bool isDigits(std::string_view field) {
    return !field.empty() && std::all_of(field.begin(), field.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool isLetters(std::string_view field) {
    return !field.empty() && std::all_of(field.begin(), field.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    });
}

std::string lowerASCII(std::string_view field) {
    std::string lower;
    for (char c : field) lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return lower;
}

// "Jan", "january", "Sept": a month's name or the start of it, at least three letters.
std::optional<int> monthNumber(std::string_view field) {
    static constexpr std::array<std::string_view, 12> months = {"january", "february", "march",     "april",
                                                                "may",     "june",     "july",      "august",
                                                                "september", "october", "november", "december"};
    if (field.size() < 3 || !isLetters(field)) return std::nullopt;
    const std::string key = lowerASCII(field);
    for (std::size_t i = 0; i < months.size(); ++i)
        if (months[i].starts_with(key)) return static_cast<int>(i + 1);
    return std::nullopt;
}

bool isDayName(std::string_view field) {
    static constexpr std::array<std::string_view, 7> days = {"mon", "tue", "wed", "thu", "fri", "sat", "sun"};
    if (field.size() < 3 || !isLetters(field)) return false;
    const std::string key = lowerASCII(field.substr(0, 3));
    return std::find(days.begin(), days.end(), key) != days.end();
}

// Whether the text starts with a word of letters and a comma, as "Mon," or "qui," do.
bool namedBeforeComma(std::string_view s) {
    const auto start = s.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos) return false;
    const auto end = s.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", start);
    return end != std::string_view::npos && end > start && s[end] == ',';
}

struct Clock {
    Wide hour = 0, minute = 0, second = 0;
};

// "01:05:34", "1:05" or, from some mailers, "01.05.34".
std::optional<Clock> clockOf(std::string_view field) {
    const char separator = field.find(':') != std::string_view::npos ? ':' : '.';
    const auto pieces = splitFields(field, std::string_view(&separator, 1));
    if (pieces.size() < 2 || pieces.size() > 3 || field.front() == separator || field.back() == separator)
        return std::nullopt;
    std::array<Wide, 3> values{0, 0, 0};
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (!isDigits(pieces[i]) || pieces[i].size() > 2) return std::nullopt;
        values[i] = *decimal::readInt64(pieces[i]);
    }
    return Clock{values[0], values[1], values[2]};
}

// The zone's offset east of UTC in seconds: "+0200", or a name of the ones RFC 822 knew.
// Other names and offsets of other lengths count as UTC; an offset of a day or more, or
// with 60 minutes or more, is no zone at all.
std::optional<Wide> zoneOffsetSeconds(std::string_view field) {
    if (field.front() == '+' || field.front() == '-') {
        const auto digits = field.substr(1);
        if (!isDigits(digits) || digits.size() != 4) return Wide{0};
        const Wide value = *decimal::readInt64(digits);
        if (value / 100 > 23 || value % 100 > 59) return std::nullopt;
        const Wide offset = (value / 100) * 3600 + (value % 100) * 60;
        return field.front() == '-' ? -offset : offset;
    }
    static constexpr std::array<std::pair<std::string_view, int>, 8> names = {{
        {"est", -5}, {"edt", -4}, {"cst", -6}, {"cdt", -5}, {"mst", -7}, {"mdt", -6}, {"pst", -8}, {"pdt", -7}}};
    const std::string zone = lowerASCII(field);
    for (const auto& [name, hours] : names)
        if (name == zone) return Wide{hours} * 3600;
    return Wide{0};
}

bool isZone(std::string_view field) {
    return isLetters(field) || ((field.front() == '+' || field.front() == '-') && isDigits(field.substr(1)));
}

// Floor division for the era of the civil-day computation.
Wide floorDiv(Wide a, Wide b) {
    Wide q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

Wide daysInMonth(Wide year, int month) {
    static constexpr std::array<int, 12> lengths = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : lengths[static_cast<std::size_t>(month - 1)];
}

}  // namespace

std::optional<Date> parseMailDate(std::string_view text) {
    const std::string s = withoutComments(text);
    auto fields = splitFields(s, " \t\r\n,");
    // A leading day name says nothing the date does not; a word before a comma there is a
    // day name too, in whatever language the mailer wrote it ("qui, 14 Nov 2002").
    if (!fields.empty() && (isDayName(fields.front()) || (namedBeforeComma(s) && !monthNumber(fields.front()))))
        fields.erase(fields.begin());
    // "17-Jul-1996", as RFC 850 and IMAP write the date.
    if (!fields.empty() && fields[0].find('-') != std::string_view::npos && fields[0][0] >= '0' && fields[0][0] <= '9') {
        auto pieces = splitFields(fields[0], "-");
        fields.erase(fields.begin());
        fields.insert(fields.begin(), pieces.begin(), pieces.end());
    }

    // The day, the month and the year in the orders mailers write them ("3 Jan 1996",
    // "Jan 3 1996", "Sat Jan  3 01:05:34 1996", "April 03, 2002 5:56 AM"), a time, and a
    // zone after the time. Once all of day, month, year and time are known, a word that is
    // none of them ends the date; before that, such a word means this is no date.
    std::optional<int> month;
    std::vector<Wide> numbers;  // the day, then the year
    std::optional<Clock> clock;
    bool meridiemSeen = false;
    std::optional<Wide> offset;
    for (std::string_view field : fields) {
        const bool complete = month && numbers.size() == 2 && clock;
        if (clock && !meridiemSeen && (lowerASCII(field) == "am" || lowerASCII(field) == "pm")) {
            // A 12-hour time: 12 AM is midnight, 12 PM noon.
            if (clock->hour < 1 || clock->hour > 12) return std::nullopt;
            clock->hour = clock->hour % 12 + (lowerASCII(field) == "pm" ? 12 : 0);
            meridiemSeen = true;
            continue;
        }
        if (clock && !offset && isZone(field)) {
            offset = zoneOffsetSeconds(field);
            if (!offset) return std::nullopt;
            continue;
        }
        if (complete) break;
        if (!month && monthNumber(field)) {
            month = monthNumber(field);
        } else if (isDigits(field) && numbers.size() < 2) {
            const auto value = decimal::readInt64(field);
            if (!value) return std::nullopt;
            numbers.push_back(*value);
        } else if (!clock) {
            // A zone written against the time: "10:52:37+0200".
            const auto sign = field.find_first_of("+-");
            clock = clockOf(field.substr(0, sign));
            if (!clock) return std::nullopt;
            if (sign != std::string_view::npos) {
                offset = zoneOffsetSeconds(field.substr(sign));
                if (!offset) return std::nullopt;
            }
        } else {
            return std::nullopt;
        }
    }
    if (!month || numbers.size() != 2 || !clock) return std::nullopt;

    Wide year = numbers[1];
    if (year < 50) year += 2000;
    else if (year < 100) year += 1900;
    const Wide day = numbers[0];
    const Wide hour = clock->hour, minute = clock->minute, second = clock->second;
    // An impossible day or time is no date: rolled over, it would show a made-up one.
    if (year > 9999 || day < 1 || day > daysInMonth(year, *month) || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;

    // Days since 1970-01-01 in the proleptic Gregorian calendar.
    const Wide y = *month <= 2 ? year - 1 : year;
    const Wide era = floorDiv(y, 400);
    const Wide yoe = y - era * 400;
    const Wide mp = *month > 2 ? *month - 3 : *month + 9;
    const Wide doy = (153 * mp + 2) / 5 + day - 1;
    const Wide doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const Wide days = era * 146097 + doe - 719468;

    const Wide total = days * 86400 + hour * 3600 + minute * 60 + second - offset.value_or(0);
    if (total > std::numeric_limits<std::int64_t>::max() || total < std::numeric_limits<std::int64_t>::min())
        return std::nullopt;
    return Date{static_cast<double>(static_cast<std::int64_t>(total))};
}

namespace {

// The UTC calendar fields of a date, to the whole second.
std::tm utcFields(Date date) {
    const std::time_t seconds = static_cast<std::time_t>(std::floor(date.secondsSince1970));
    std::tm tm{};
    gmtime_r(&seconds, &tm);
    return tm;
}

const char* monthName(const std::tm& tm) {
    static constexpr std::array<const char*, 12> months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    return months[static_cast<std::size_t>(tm.tm_mon)];
}

}  // namespace

std::string imapDate(Date date) {
    const std::tm tm = utcFields(date);
    return std::to_string(tm.tm_mday) + "-" + monthName(tm) + "-" + std::to_string(tm.tm_year + 1900);
}

std::string imapDateTime(Date date) {
    const std::tm tm = utcFields(date);
    char text[40];
    std::snprintf(text, sizeof text, "%02d-%s-%04d %02d:%02d:%02d +0000", tm.tm_mday, monthName(tm), tm.tm_year + 1900,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    return text;
}

}  // namespace nimbra
