#include "imap/MailDate.h"

#include <array>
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

std::optional<int> monthNumber(std::string_view field) {
    static constexpr std::array<std::string_view, 12> months = {
        "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
    std::string key;
    for (char c : field.substr(0, 3)) key += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    for (std::size_t i = 0; i < months.size(); ++i)
        if (months[i] == key) return static_cast<int>(i + 1);
    return std::nullopt;
}

std::optional<Wide> zoneOffsetSeconds(std::string_view field) {
    std::string zone;
    for (char c : field) zone += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    if ((zone.front() == '+' || zone.front() == '-') && zone.size() > 4) {
        if (const auto v = decimal::readInt64(std::string_view(zone).substr(1))) {
            const Wide value = *v;
            const Wide offset = (value / 100) * 3600 + (value % 100) * 60;
            return zone.front() == '-' ? -offset : offset;
        }
    }
    static constexpr std::array<std::pair<std::string_view, int>, 8> names = {{
        {"EST", -5}, {"EDT", -4}, {"CST", -6}, {"CDT", -5}, {"MST", -7}, {"MDT", -6}, {"PST", -8}, {"PDT", -7}}};
    for (const auto& [name, hours] : names)
        if (name == zone) return Wide{hours} * 3600;
    return Wide{0};
}

// Floor division for the era of the civil-day computation.
Wide floorDiv(Wide a, Wide b) {
    Wide q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

}  // namespace

std::optional<Date> parseMailDate(std::string_view text) {
    std::string s = withoutComments(text);
    if (const auto comma = s.find(','); comma != std::string::npos) s.erase(0, comma + 1);

    auto fields = splitFields(s, " \t");
    if (!fields.empty() && fields[0].find('-') != std::string_view::npos && fields[0][0] >= '0' && fields[0][0] <= '9') {
        auto pieces = splitFields(fields[0], "-");
        fields.erase(fields.begin());
        fields.insert(fields.begin(), pieces.begin(), pieces.end());
    }
    if (fields.size() < 4) return std::nullopt;

    const auto day = decimal::readInt64(fields[0]);
    if (!day) return std::nullopt;
    const auto month = monthNumber(fields[1]);
    if (!month) return std::nullopt;
    const auto parsedYear = decimal::readInt64(fields[2]);
    if (!parsedYear) return std::nullopt;
    Wide year = *parsedYear;
    if (year < 50) year += 2000;
    else if (year < 100) year += 1900;

    std::vector<std::int64_t> clock;
    for (auto piece : splitFields(fields[3], ":"))
        if (const auto v = decimal::readInt64(piece)) clock.push_back(*v);
    if (clock.size() < 2) return std::nullopt;
    const Wide hour = clock[0], minute = clock[1], second = clock.size() > 2 ? clock[2] : 0;

    const auto offset = fields.size() > 4 ? zoneOffsetSeconds(fields[4]) : Wide{0};

    // Days since 1970-01-01 in the proleptic Gregorian calendar.
    const Wide y = *month <= 2 ? year - 1 : year;
    const Wide era = floorDiv(y, 400);
    const Wide yoe = y - era * 400;
    const Wide mp = *month > 2 ? *month - 3 : *month + 9;
    const Wide doy = (153 * mp + 2) / 5 + Wide{*day} - 1;
    const Wide doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const Wide days = era * 146097 + doe - 719468;

    const Wide total = days * 86400 + hour * 3600 + minute * 60 + second - *offset;
    if (total > std::numeric_limits<std::int64_t>::max() || total < std::numeric_limits<std::int64_t>::min())
        return std::nullopt;
    return Date{static_cast<double>(static_cast<std::int64_t>(total))};
}

}  // namespace nimbra
