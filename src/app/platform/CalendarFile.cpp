#include "platform/CalendarFile.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include "mime/ICalendarLines.h"
#include "mime/ICalendarValues.h"
#include "platform/Text.h"

namespace nimbra::app {

namespace chrono = std::chrono;

namespace {

constexpr double day = 86'400;
// Candidates tried for one repeating event in one range and for all of a file's events in
// one range; occurrences kept per event and range; left-out dates kept per event. Rules
// skip ahead to the range, so a real calendar stays far below these: they only stop a
// hostile file, and the reader then says that some events are not shown.
constexpr long long maxSteps = 100'000;
constexpr long long maxFileSteps = 20'000'000;
constexpr std::size_t maxOccurrences = 5'000;
constexpr std::size_t maxExcluded = 5'000;

std::string trimmed(std::string_view s) { return text::trimmedWhitespaceAndNewlines(s); }

// A wall-clock date and time as an iCalendar value writes it.
struct Civil {
    chrono::year_month_day date{};
    int hour = 0, minute = 0, second = 0;
};

std::optional<int> digits(std::string_view s, std::size_t from, std::size_t count) {
    if (s.size() < from + count) return std::nullopt;
    int value = 0;
    for (std::size_t i = from; i < from + count; ++i) {
        if (s[i] < '0' || s[i] > '9') return std::nullopt;
        value = value * 10 + (s[i] - '0');
    }
    return value;
}

std::optional<Civil> civil(std::string_view value) {
    auto y = digits(value, 0, 4), m = digits(value, 4, 2), d = digits(value, 6, 2);
    if (!y || !m || !d) return std::nullopt;
    Civil c;
    c.date = chrono::year{*y} / chrono::month(unsigned(*m)) / chrono::day(unsigned(*d));
    if (!c.date.ok()) return std::nullopt;
    if (value.size() >= 15 && value[8] == 'T') {
        c.hour = digits(value, 9, 2).value_or(0);
        c.minute = digits(value, 11, 2).value_or(0);
        c.second = digits(value, 13, 2).value_or(0);
    }
    return c;
}

long long floorDiv(long long a, long long b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// 0 Sunday … 6 Saturday, as iCalendar's two-letter names.
std::optional<int> weekdayCode(std::string_view name) {
    static constexpr std::string_view names[] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};
    for (int i = 0; i < 7; ++i)
        if (name == names[i]) return i;
    return std::nullopt;
}

// "P1D", "PT1H30M", "-P2W": seconds; none when unreadable.
std::optional<double> duration(std::string_view raw) {
    std::string s = text::uppercased(trimmed(raw));
    std::string_view v = s;
    double sign = 1;
    if (!v.empty() && (v[0] == '+' || v[0] == '-')) {
        if (v[0] == '-') sign = -1;
        v.remove_prefix(1);
    }
    if (v.empty() || v[0] != 'P') return std::nullopt;
    v.remove_prefix(1);
    double total = 0;
    bool inTime = false, any = false;
    while (!v.empty()) {
        if (v[0] == 'T') {
            inTime = true;
            v.remove_prefix(1);
            continue;
        }
        long long n = 0;
        auto [end, error] = std::from_chars(v.data(), v.data() + v.size(), n);
        if (error != std::errc() || end == v.data() + v.size() || n < 0 || n > 100'000'000) return std::nullopt;
        const char unit = *end;
        v.remove_prefix(std::size_t(end - v.data()) + 1);
        if (unit == 'W' && !inTime) total += double(n) * 7 * day;
        else if (unit == 'D' && !inTime) total += double(n) * day;
        else if (unit == 'H' && inTime) total += double(n) * 3600;
        else if (unit == 'M' && inTime) total += double(n) * 60;
        else if (unit == 'S' && inTime) total += double(n);
        else return std::nullopt;
        any = true;
    }
    if (!any) return std::nullopt;
    return sign * total;
}

// A colour the view can draw: "#" and 3, 6 or 8 hex digits, or a plain colour name.
std::string colorValue(std::string_view raw) {
    std::string v = text::lowercased(trimmed(raw));
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    if (v.empty() || v.size() > 40) return {};
    if (v[0] == '#') {
        const bool hex = std::all_of(v.begin() + 1, v.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
        if (!hex || (v.size() != 4 && v.size() != 7 && v.size() != 9)) return {};
        return v.size() == 9 ? v.substr(0, 7) : v;  // the alpha that some apps append is dropped
    }
    return std::all_of(v.begin(), v.end(), [](char c) { return c >= 'a' && c <= 'z'; }) ? v : std::string();
}

}  // namespace

struct CalendarFile::Rule {
    enum class Frequency { daily, weekly, monthly, yearly };
    Frequency frequency = Frequency::daily;
    int interval = 1;
    std::optional<long long> count;
    std::optional<Date> until;
    std::set<int> weekdays;  // weekly rules only
    int weekStart = 1;       // Monday
};

struct CalendarFile::Record {
    CalendarEvent first;  // the event as DTSTART gives it
    Civil startCivil;
    bool utc = false;
    std::map<std::string, std::string> startParameters;
    std::optional<Rule> rule;
    std::vector<Date> excluded;
};

namespace {

using Rule = CalendarFile::Rule;
using Record = CalendarFile::Record;

// The rules this reader follows exactly; anything else is none.
std::optional<Rule> rule(std::string_view raw) {
    Rule r;
    bool frequency = false;
    for (const std::string& part : text::split(text::uppercased(trimmed(raw)), ";")) {
        auto eq = part.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = part.substr(0, eq), value = part.substr(eq + 1);
        if (key == "FREQ") {
            if (value == "DAILY") r.frequency = Rule::Frequency::daily;
            else if (value == "WEEKLY") r.frequency = Rule::Frequency::weekly;
            else if (value == "MONTHLY") r.frequency = Rule::Frequency::monthly;
            else if (value == "YEARLY") r.frequency = Rule::Frequency::yearly;
            else return std::nullopt;
            frequency = true;
        } else if (key == "INTERVAL") {
            int n = 0;
            auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), n);
            if (error != std::errc() || end != value.data() + value.size() || n < 1 || n > 10'000) return std::nullopt;
            r.interval = n;
        } else if (key == "COUNT") {
            long long n = 0;
            auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), n);
            if (error != std::errc() || end != value.data() + value.size() || n < 1) return std::nullopt;
            r.count = n;
        } else if (key == "UNTIL") {
            auto until = ICalendar::date(value, {});
            if (!until) return std::nullopt;
            // A day without a time includes that whole day.
            r.until = until->allDay ? Date{until->instant.secondsSince1970 + day - 1} : until->instant;
        } else if (key == "BYDAY") {
            for (const std::string& name : text::split(value, ",")) {
                auto code = weekdayCode(trimmed(name));
                if (!code) return std::nullopt;  // "2TU" and the like: not followed
                r.weekdays.insert(*code);
            }
        } else if (key == "WKST") {
            auto code = weekdayCode(value);
            if (!code) return std::nullopt;
            r.weekStart = *code;
        } else {
            return std::nullopt;  // BYMONTHDAY, BYSETPOS, …
        }
    }
    if (!frequency) return std::nullopt;
    if (!r.weekdays.empty() && r.frequency != Rule::Frequency::weekly) return std::nullopt;
    return r;
}

// The instant of a wall-clock value read the way DTSTART was.
std::optional<Date> instant(const Record& record, const Civil& c) {
    const int y = int(c.date.year()), m = int(unsigned(c.date.month())), d = int(unsigned(c.date.day()));
    char buffer[40];
    if (record.first.allDay)
        std::snprintf(buffer, sizeof buffer, "%04d%02d%02d", y, m, d);
    else
        std::snprintf(buffer, sizeof buffer, "%04d%02d%02dT%02d%02d%02d%s", y, m, d, c.hour, c.minute, c.second,
                      record.utc ? "Z" : "");
    auto value = ICalendar::date(buffer, record.startParameters);
    if (!value) return std::nullopt;
    return value->instant;
}

bool overlaps(Date start, Date end, Date from, Date to) {
    if (end > start) return start < to && end > from;
    return start >= from && start < to;
}

// The k-th candidate of a rule, as a wall-clock value; none when that step names no date
// (the 31st of a short month, the 29th of February of a common year).
std::optional<Civil> candidate(const Record& record, const Rule& rule, long long k) {
    Civil c = record.startCivil;
    const auto start = chrono::sys_days(c.date);
    switch (rule.frequency) {
        case Rule::Frequency::daily:
            c.date = chrono::year_month_day(start + chrono::days(k * rule.interval));
            break;
        case Rule::Frequency::weekly:
            if (rule.weekdays.empty()) {
                c.date = chrono::year_month_day(start + chrono::days(k * 7 * rule.interval));
            } else {
                // Day by day; a day counts when its week is one of the rule's weeks and its
                // weekday is listed.
                const auto when = start + chrono::days(k);
                const long long shift = (4 - rule.weekStart + 7) % 7;  // 1970-01-01 was a Thursday
                const long long week = floorDiv(when.time_since_epoch().count() + shift, 7);
                const long long firstWeek = floorDiv(start.time_since_epoch().count() + shift, 7);
                if ((week - firstWeek) % rule.interval != 0) return std::nullopt;
                if (!rule.weekdays.count(int(chrono::weekday(when).c_encoding()))) return std::nullopt;
                c.date = chrono::year_month_day(when);
            }
            break;
        case Rule::Frequency::monthly:
            c.date = c.date + chrono::months(k * rule.interval);
            break;
        case Rule::Frequency::yearly:
            c.date = c.date + chrono::years(k * rule.interval);
            break;
    }
    if (!c.date.ok()) return std::nullopt;
    return c;
}

// Days since 1970-01-01 of a civil date.
long long dayNumber(const chrono::year_month_day& date) { return chrono::sys_days(date).time_since_epoch().count(); }

// Where a rule's walk may begin for a range: the first candidate worth looking at, and how
// many occurrences come before it (what COUNT counts). Whole steps, or whole weeks of a
// rule with week days, are skipped by arithmetic where each holds a known number of
// occurrences; the rest are walked cheaply by date (see `expand`).
struct Start {
    long long k = 0;
    long long counted = 0;
};

Start startFor(const Record& record, const Rule& rule, long long firstDay) {
    const chrono::year_month_day startDate = record.startCivil.date;
    const long long startDay = dayNumber(startDate);
    if (firstDay <= startDay) return {};
    switch (rule.frequency) {
        case Rule::Frequency::daily: {
            const long long k = (firstDay - startDay) / rule.interval;
            return {k, k};
        }
        case Rule::Frequency::weekly: {
            if (rule.weekdays.empty()) {
                const long long k = (firstDay - startDay) / (7LL * rule.interval);
                return {k, k};
            }
            // Candidates are days. Every week of the rule's period holds each listed week
            // day once, except the first, which begins at the start.
            const long long shift = (4 - rule.weekStart + 7) % 7;  // 1970-01-01 was a Thursday
            const long long firstWeek = floorDiv(startDay + shift, 7);
            const long long periods = (floorDiv(firstDay + shift, 7) - firstWeek) / rule.interval;
            if (periods < 1) return {};
            const long long weekStart = (firstWeek + periods * rule.interval) * 7 - shift;
            long long inFirstWeek = 0;
            for (long long d = startDay; d < (firstWeek + 1) * 7 - shift; ++d)
                if (rule.weekdays.count(int(chrono::weekday(chrono::sys_days(chrono::days(d))).c_encoding()))) ++inFirstWeek;
            return {weekStart - startDay, inFirstWeek + (periods - 1) * static_cast<long long>(rule.weekdays.size())};
        }
        case Rule::Frequency::monthly: {
            if (unsigned(startDate.day()) > 28) return {};  // some months have no such day: walked
            const chrono::year_month_day target{chrono::sys_days(chrono::days(firstDay))};
            const long long months = (int(target.year()) - int(startDate.year())) * 12LL +
                                     static_cast<long long>(unsigned(target.month())) -
                                     static_cast<long long>(unsigned(startDate.month())) - 1;
            const long long k = months > 0 ? months / rule.interval : 0;
            return {k, k};
        }
        case Rule::Frequency::yearly: {
            if (unsigned(startDate.month()) == 2 && unsigned(startDate.day()) == 29) return {};  // walked
            const chrono::year_month_day target{chrono::sys_days(chrono::days(firstDay))};
            const long long years = int(target.year()) - int(startDate.year()) - 1;
            const long long k = years > 0 ? years / rule.interval : 0;
            return {k, k};
        }
    }
    return {};
}

// Appends the occurrences of one event that overlap [from, to); `budget` is the number of
// candidates the file may still try. False when a limit cut the event's occurrences short.
bool expand(const Record& record, Date from, Date to, long long& budget, std::vector<CalendarEvent>& out) {
    const CalendarEvent& first = record.first;
    const double length = first.end.secondsSince1970 - first.start.secondsSince1970;
    if (!record.rule) {
        if (overlaps(first.start, first.end, from, to)) out.push_back(first);
        return true;
    }
    const Rule& rule = *record.rule;
    // No occurrence on a day before this one can reach the range: two days spare the
    // difference between wall-clock dates and time zones.
    const long long firstDay = static_cast<long long>(std::floor((from.secondsSince1970 - length) / day)) - 2;
    auto [k, counted] = startFor(record, rule, firstDay);
    std::size_t kept = 0;
    for (long long steps = 0;; ++steps, ++k, --budget) {
        if (steps >= maxSteps || budget <= 0 || kept >= maxOccurrences) return false;
        auto c = candidate(record, rule, k);
        if (!c) continue;
        if (rule.count && counted >= *rule.count) break;
        if (dayNumber(c->date) < firstDay) {
            ++counted;  // before the range: counted without working out its instant
            continue;
        }
        auto start = instant(record, *c);
        if (!start || *start < first.start) continue;
        if (rule.until && *start > *rule.until) break;
        ++counted;
        if (*start >= to) break;
        const bool excluded = std::any_of(record.excluded.begin(), record.excluded.end(),
                                          [&](Date e) { return std::abs(e.secondsSince1970 - start->secondsSince1970) < 1; });
        if (excluded) continue;
        const Date end{start->secondsSince1970 + length};
        if (!overlaps(*start, end, from, to)) continue;
        CalendarEvent occurrence = first;
        occurrence.start = *start;
        occurrence.end = end;
        out.push_back(std::move(occurrence));
        ++kept;
    }
    return true;
}

// The properties of one VEVENT as read so far.
struct EventLines {
    std::string uid, summary, location, status, rrule;
    std::optional<ICalendar::ContentLine> start, end, recurrenceID;
    std::optional<std::string> duration;
    std::vector<ICalendar::ContentLine> exdates;
};

std::optional<Record> record(const EventLines& lines, const std::string& fallbackID) {
    if (!lines.start || text::uppercased(lines.status) == "CANCELLED") return std::nullopt;
    const std::string startValue = trimmed(lines.start->value);
    auto start = ICalendar::date(startValue, lines.start->parameters);
    auto wall = civil(startValue);
    if (!start || !wall) return std::nullopt;
    Record r;
    r.startCivil = *wall;
    r.utc = startValue.ends_with('Z') || startValue.ends_with('z');
    r.startParameters = lines.start->parameters;
    CalendarEvent& e = r.first;
    e.identifier = lines.uid.empty() ? fallbackID : lines.uid;
    e.title = lines.summary;
    e.location = lines.location;
    e.allDay = start->allDay;
    e.start = start->instant;
    e.end = e.start;
    if (lines.end) {
        if (auto end = ICalendar::date(trimmed(lines.end->value), lines.end->parameters)) e.end = end->instant;
    } else if (lines.duration) {
        if (auto seconds = duration(*lines.duration)) e.end = Date{e.start.secondsSince1970 + *seconds};
    } else if (e.allDay) {
        e.end = Date{e.start.secondsSince1970 + day};
    }
    if (e.end < e.start) e.end = e.start;
    if (!lines.rrule.empty()) r.rule = rule(lines.rrule);
    for (const auto& line : lines.exdates)
        for (const std::string& value : text::split(line.value, ","))
            if (auto excluded = ICalendar::date(trimmed(value), line.parameters); excluded && r.excluded.size() < maxExcluded)
                r.excluded.push_back(excluded->instant);
    return r;
}

}  // namespace

CalendarFile::CalendarFile() = default;
CalendarFile::~CalendarFile() = default;
CalendarFile::CalendarFile(CalendarFile&&) noexcept = default;
CalendarFile& CalendarFile::operator=(CalendarFile&&) noexcept = default;

std::size_t CalendarFile::eventCount() const { return records_.size(); }

CalendarFile CalendarFile::read(std::string_view raw, const std::string& fileTitle) {
    if (raw.size() > maxBytes) throw CalendarFileError("\u201c" + fileTitle + "\u201d is too large to read as a calendar.");
    std::string repaired = text::repairUTF8(raw);
    std::string_view textView = repaired;
    if (textView.starts_with("\xEF\xBB\xBF")) textView.remove_prefix(3);

    const std::vector<std::string> lines = ICalendar::unfoldedLines(textView);
    auto firstLine = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return !trimmed(l).empty(); });
    if (firstLine == lines.end() || text::uppercased(trimmed(*firstLine)) != "BEGIN:VCALENDAR")
        throw CalendarFileError("\u201c" + fileTitle + "\u201d is not an iCalendar file.");

    CalendarFile file;
    // Where the reader is: the stack of open components. Properties count only directly in
    // VCALENDAR (the calendar's own) or directly in VEVENT (an alarm's SUMMARY is not the
    // event's title).
    std::vector<std::string> open;
    std::optional<EventLines> event;
    std::vector<std::pair<std::string, Date>> moved;  // UID and RECURRENCE-ID of overriding events
    std::size_t eventIndex = 0;

    for (const std::string& rawLine : lines) {
        auto line = ICalendar::contentLine(rawLine);
        if (!line || line->name.empty()) continue;
        const std::string& name = line->name;
        if (name == "BEGIN") {
            if (open.size() >= 16) continue;  // absurd nesting is not followed
            open.push_back(text::uppercased(trimmed(line->value)));
            if (open.back() == "VEVENT" && open.size() >= 2 && open[open.size() - 2] == "VCALENDAR") event.emplace();
            continue;
        }
        if (name == "END") {
            const std::string what = text::uppercased(trimmed(line->value));
            if (open.empty() || open.back() != what) continue;  // a stray END is ignored
            if (what == "VEVENT" && event) {
                ++eventIndex;
                if (file.records_.size() < maxEvents) {
                    if (event->recurrenceID) {
                        if (auto id = ICalendar::date(trimmed(event->recurrenceID->value), event->recurrenceID->parameters))
                            moved.emplace_back(event->uid, id->instant);
                    }
                    const bool overriding = event->recurrenceID.has_value();
                    if (auto r = record(*event, fileTitle + "#" + std::to_string(eventIndex))) {
                        if (overriding) r->rule.reset();  // a moved occurrence stands alone
                        file.records_.push_back(std::move(*r));
                    }
                }
                event.reset();
            }
            open.pop_back();
            continue;
        }
        if (open.size() == 1 && open.back() == "VCALENDAR") {
            if (name == "X-WR-CALNAME") file.title_ = trimmed(ICalendar::unescape(line->value));
            else if (name == "COLOR" || (name == "X-APPLE-CALENDAR-COLOR" && file.color_.empty()))
                file.color_ = colorValue(line->value);
            continue;
        }
        if (!event || open.empty() || open.back() != "VEVENT") continue;
        if (name == "UID") event->uid = trimmed(line->value);
        else if (name == "SUMMARY") event->summary = trimmed(ICalendar::unescape(line->value));
        else if (name == "LOCATION") event->location = trimmed(ICalendar::unescape(line->value));
        else if (name == "STATUS") event->status = trimmed(line->value);
        else if (name == "DTSTART") event->start = *line;
        else if (name == "DTEND") event->end = *line;
        else if (name == "DURATION") event->duration = line->value;
        else if (name == "RRULE") event->rrule = line->value;
        else if (name == "RECURRENCE-ID") event->recurrenceID = *line;
        else if (name == "EXDATE" && event->exdates.size() < 1000) event->exdates.push_back(*line);
    }

    // An occurrence that was moved or changed shows in its new form only.
    std::multimap<std::string, Record*> repeating;
    for (Record& r : file.records_)
        if (r.rule) repeating.emplace(r.first.identifier, &r);
    for (const auto& [uid, when] : moved) {
        const auto [first, last] = repeating.equal_range(uid);
        for (auto it = first; it != last; ++it)
            if (it->second->excluded.size() < maxExcluded) it->second->excluded.push_back(when);
    }

    if (file.title_.empty()) file.title_ = fileTitle;
    for (Record& r : file.records_) {
        r.first.calendarTitle = file.title_;
        r.first.calendarColor = file.color_;
    }
    return file;
}

CalendarFile::Occurrences CalendarFile::events(Date from, Date to) const {
    Occurrences out;
    long long budget = maxFileSteps;
    for (const Record& r : records_)
        if (!expand(r, from, to, budget, out.events)) out.complete = false;
    return out;
}

bool sameCalendarTitle(std::string_view a, std::string_view b) {
    if (a == b) return true;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return false;
    UErrorCode left = U_ZERO_ERROR, right = U_ZERO_ERROR;
    const auto x = nfc->normalize(icu::UnicodeString::fromUTF8(icu::StringPiece(a.data(), std::int32_t(a.size()))), left);
    const auto y = nfc->normalize(icu::UnicodeString::fromUTF8(icu::StringPiece(b.data(), std::int32_t(b.size()))), right);
    return U_SUCCESS(left) && U_SUCCESS(right) && x == y;
}


}  // namespace nimbra::app
