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
#include "platform/RepeatRule.h"
#include "platform/Text.h"

namespace nimbra::app {

namespace {

constexpr double day = 86'400;
// Steps of one repeating event in one range (the span its rule is walked over, counted in
// the rule's steps, and the occurrences the walk yields), and of all a file's events in one
// range; occurrences kept per event and range; dates listed per event. A walk skips ahead
// to the range, so a real calendar stays far below these: they only stop a hostile file,
// and the reader then says that some events are not shown.
constexpr long long maxSteps = 100'000;
constexpr long long maxFileSteps = 20'000'000;
constexpr std::size_t maxOccurrences = 5'000;
constexpr std::size_t maxListed = 5'000;

std::string trimmed(std::string_view s) { return text::trimmedWhitespaceAndNewlines(s); }

std::optional<int> digits(std::string_view s, std::size_t from, std::size_t count) {
    if (s.size() < from + count) return std::nullopt;
    int value = 0;
    for (std::size_t i = from; i < from + count; ++i) {
        if (s[i] < '0' || s[i] > '9') return std::nullopt;
        value = value * 10 + (s[i] - '0');
    }
    return value;
}

// The wall-clock reading of a date or date-time value.
std::optional<WallTime> wallTime(std::string_view value) {
    auto y = digits(value, 0, 4), m = digits(value, 4, 2), d = digits(value, 6, 2);
    if (!y || !m || !d) return std::nullopt;
    const std::chrono::year_month_day date{std::chrono::year{*y}, std::chrono::month(unsigned(*m)),
                                           std::chrono::day(unsigned(*d))};
    if (!date.ok()) return std::nullopt;
    WallTime t{*y, *m, *d};
    if (value.size() >= 15 && value[8] == 'T') {
        t.hour = digits(value, 9, 2).value_or(0);
        t.minute = digits(value, 11, 2).value_or(0);
        t.second = digits(value, 13, 2).value_or(0);
    }
    return t;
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

struct CalendarFile::Record {
    CalendarEvent first;  // the event as DTSTART gives it
    WallTime startWall;
    bool utc = false;
    std::map<std::string, std::string> startParameters;
    std::optional<RepeatRule> rule;
    bool ruleRejected = false;  // it has a rule that is not followed: only its first occurrence shows
    std::optional<Date> until;  // the rule's last possible start
    struct Listed {
        Date start;
        double length = 0;
    };
    std::vector<Listed> listed;  // further occurrences named by date (RDATE)
    std::vector<Date> excluded;

    bool repeats() const { return rule || ruleRejected || !listed.empty(); }
};

namespace {

using Record = CalendarFile::Record;

// The instant of a wall-clock reading read the way DTSTART was.
std::optional<Date> instant(const Record& record, const WallTime& t) {
    char buffer[40];
    if (record.first.allDay)
        std::snprintf(buffer, sizeof buffer, "%04d%02d%02d", t.year, t.month, t.day);
    else
        std::snprintf(buffer, sizeof buffer, "%04d%02d%02dT%02d%02d%02d%s", t.year, t.month, t.day, t.hour, t.minute,
                      t.second, record.utc ? "Z" : "");
    auto value = ICalendar::date(buffer, record.startParameters);
    if (!value) return std::nullopt;
    return value->instant;
}

bool overlaps(Date start, Date end, Date from, Date to) {
    if (end > start) return start < to && end > from;
    return start >= from && start < to;
}

// Walks an event's rule over [from, to), handing each start to `add` (false when no more
// may be added); `budget` is the number of steps the file may still take. False when a
// limit left occurrences out.
template <typename Add>
bool walkRule(const Record& record, Date from, Date to, long long& budget, Add add) {
    const RepeatRule& rule = *record.rule;
    const double length = record.first.end.secondsSince1970 - record.first.start.secondsSince1970;
    // Wall-clock bounds of the starts that can reach the range: two days spare the
    // difference between a wall-clock reading and an instant in any zone.
    const long long startWall = record.startWall.seconds();
    const long long fromWall =
        std::max(startWall, static_cast<long long>(std::floor(from.secondsSince1970 - length)) - 2 * 86'400LL);
    long long lastWall = static_cast<long long>(std::ceil(to.secondsSince1970)) + 2 * 86'400LL;
    if (record.until)
        lastWall = std::min(lastWall, static_cast<long long>(std::ceil(record.until->secondsSince1970)) + 2 * 86'400LL);
    if (lastWall < fromWall) return true;

    // The walk's span costs its number of steps; past half the allowance it is cut short,
    // leaving the other half for the occurrences it yields.
    const long long allowance = std::min(maxSteps, budget);
    const long long begin = rule.beginning(WallTime::fromSeconds(fromWall)).seconds();
    long long span = (lastWall - begin) / rule.stepSeconds() + 1;
    const bool cut = span > allowance / 2;
    if (cut) {
        span = allowance / 2;
        lastWall = begin + (span - 1) * rule.stepSeconds();
    }
    budget -= span;
    auto walk = rule.walk(WallTime::fromSeconds(fromWall), WallTime::fromSeconds(lastWall));
    if (!walk) return false;

    long long yielded = 0;
    while (auto wall = walk->next()) {
        ++yielded;
        if (span + yielded > allowance || --budget < 0) return false;
        auto start = instant(record, *wall);
        if (!start) continue;
        if ((record.until && *start > *record.until) || *start >= to) return true;
        if (!add(*start)) return false;
    }
    // A walk cut short ended at its bound, unless the rule's count ran out first (a rule
    // with a count is walked from its start, so every occurrence was yielded).
    return !cut || (rule.count() && yielded == *rule.count());
}

// Appends the occurrences of one event that overlap [from, to), in order of time; `budget`
// is the number of steps the file may still take. False when occurrences were left out.
bool expand(const Record& record, Date from, Date to, long long& budget, std::vector<CalendarEvent>& out) {
    const CalendarEvent& first = record.first;
    const double length = first.end.secondsSince1970 - first.start.secondsSince1970;
    const auto excluded = [&](Date start) {
        return std::any_of(record.excluded.begin(), record.excluded.end(),
                           [&](Date e) { return std::abs(e.secondsSince1970 - start.secondsSince1970) < 1; });
    };
    std::vector<CalendarEvent> found;
    std::set<long long> starts;  // whole seconds: a date both listed and made by the rule shows once
    const auto add = [&](Date start, double span) {
        if (!starts.insert(std::llround(start.secondsSince1970)).second || excluded(start)) return true;
        const Date end{start.secondsSince1970 + span};
        if (!overlaps(start, end, from, to)) return true;
        if (found.size() >= maxOccurrences) return false;
        CalendarEvent occurrence = first;
        occurrence.start = start;
        occurrence.end = end;
        found.push_back(std::move(occurrence));
        return true;
    };

    bool complete = true;
    if (record.rule) {
        complete = walkRule(record, from, to, budget, [&](Date start) { return add(start, length); });
    } else {
        add(first.start, length);
        // Later occurrences of a rule that is not followed are missing from any range after the first.
        if (record.ruleRejected && to > first.start) complete = false;
    }
    for (const auto& listed : record.listed)
        if (!add(listed.start, listed.length)) complete = false;
    std::stable_sort(found.begin(), found.end(),
                     [](const CalendarEvent& a, const CalendarEvent& b) { return a.start < b.start; });
    out.insert(out.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
    return complete;
}

// The properties of one VEVENT as read so far.
struct EventLines {
    std::string uid, summary, location, status, rrule;
    std::optional<ICalendar::ContentLine> start, end, recurrenceID;
    std::optional<std::string> duration;
    std::vector<ICalendar::ContentLine> exdates, rdates;
};

// One RDATE value: a date, a date-time, or a period ("start/end" or "start/duration").
std::optional<Record::Listed> listedDate(std::string_view raw, const ICalendar::ContentLine& line, double length) {
    const std::string value = trimmed(raw);
    const auto slash = value.find('/');
    auto start = ICalendar::date(value.substr(0, slash), line.parameters);
    if (!start) return std::nullopt;
    Record::Listed listed{start->instant, length};
    if (slash != std::string::npos) {
        const std::string rest = value.substr(slash + 1);
        if (auto seconds = duration(rest))
            listed.length = *seconds;
        else if (auto end = ICalendar::date(rest, line.parameters))
            listed.length = end->instant.secondsSince1970 - start->instant.secondsSince1970;
        listed.length = std::max(listed.length, 0.0);
    }
    return listed;
}

std::optional<Record> record(const EventLines& lines, const std::string& fallbackID) {
    if (!lines.start || text::uppercased(lines.status) == "CANCELLED") return std::nullopt;
    const std::string startValue = trimmed(lines.start->value);
    auto start = ICalendar::date(startValue, lines.start->parameters);
    auto wall = wallTime(startValue);
    if (!start || !wall) return std::nullopt;
    Record r;
    r.startWall = *wall;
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
    if (!lines.rrule.empty()) {
        r.rule = RepeatRule::read(lines.rrule, r.startWall, e.allDay);
        if (r.rule && r.rule->until()) {
            // UNTIL is read in the start's zone; a date includes that whole day.
            if (auto until = ICalendar::date(*r.rule->until(), r.startParameters))
                r.until = until->allDay ? Date{until->instant.secondsSince1970 + day - 1} : until->instant;
            else
                r.rule.reset();
        }
        r.ruleRejected = !r.rule;
    }
    const double length = e.end.secondsSince1970 - e.start.secondsSince1970;
    for (const auto& line : lines.rdates)
        for (const std::string& value : text::split(line.value, ","))
            if (auto listed = listedDate(value, line, length); listed && r.listed.size() < maxListed)
                r.listed.push_back(*listed);
    for (const auto& line : lines.exdates)
        for (const std::string& value : text::split(line.value, ","))
            if (auto excluded = ICalendar::date(trimmed(value), line.parameters); excluded && r.excluded.size() < maxListed)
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
                        if (overriding) {  // a moved occurrence stands alone
                            r->rule.reset();
                            r->ruleRejected = false;
                            r->listed.clear();
                        }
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
        else if (name == "RDATE" && event->rdates.size() < 1000) event->rdates.push_back(*line);
    }

    // An occurrence that was moved or changed shows in its new form only.
    std::multimap<std::string, Record*> repeating;
    for (Record& r : file.records_)
        if (r.repeats()) repeating.emplace(r.first.identifier, &r);
    for (const auto& [uid, when] : moved) {
        const auto [first, last] = repeating.equal_range(uid);
        for (auto it = first; it != last; ++it)
            if (it->second->excluded.size() < maxListed) it->second->excluded.push_back(when);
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
