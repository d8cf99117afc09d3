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

#include "calendar/ICalendarLines.h"
#include "calendar/ICalendarValues.h"
#include "platform/RepeatRule.h"
#include "platform/Text.h"

namespace nimbra::app {

namespace {

// Steps of one repeating event in one range (the span its rule is walked over, counted in
// the rule's steps, and the occurrences the walk yields), and of all a file's events in one
// range; occurrences kept per event and range, and per file and range; dates listed per
// event. A walk skips ahead to the range, so a real calendar stays far below these: they
// only stop a hostile file, and the reader then says that some events are not shown.
constexpr long long maxSteps = 100'000;
constexpr long long maxFileSteps = 5'000'000;
constexpr std::size_t maxOccurrences = 5'000;
constexpr std::size_t maxFileOccurrences = 200'000;  // of all a file's events in one range
constexpr std::size_t maxListed = 5'000;
constexpr std::size_t maxRules = 4;  // per event: RFC 2445 allowed several, real files write two at most

std::string trimmed(std::string_view s) { return text::trimmedWhitespaceAndNewlines(s); }

// A length as an event gives it: days of the calendar, which keep the time of day across
// a clock change, and seconds.
struct Length {
    long long days = 0;
    double seconds = 0;
};

// "P1D", "PT1H30M", "-P2W": days and weeks as days of the calendar (RFC 5545 calls them
// nominal), the rest in seconds; none when unreadable.
std::optional<Length> duration(std::string_view raw) {
    std::string s = text::uppercased(trimmed(raw));
    std::string_view v = s;
    int sign = 1;
    if (!v.empty() && (v[0] == '+' || v[0] == '-')) {
        if (v[0] == '-') sign = -1;
        v.remove_prefix(1);
    }
    if (v.empty() || v[0] != 'P') return std::nullopt;
    v.remove_prefix(1);
    Length total;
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
        if (unit == 'W' && !inTime) total.days += n * 7;
        else if (unit == 'D' && !inTime) total.days += n;
        else if (unit == 'H' && inTime) total.seconds += double(n) * 3600;
        else if (unit == 'M' && inTime) total.seconds += double(n) * 60;
        else if (unit == 'S' && inTime) total.seconds += double(n);
        else return std::nullopt;
        any = true;
    }
    if (!any) return std::nullopt;
    return Length{sign * total.days, sign * total.seconds};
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
    ICalendar::Zone zone;  // where startWall is read: the current zone for a day
    Length length;
    struct Rule {
        RepeatRule rule;
        bool yieldsStart = true;   // the rule makes DTSTART itself, which its COUNT then counts
        std::optional<Date> until;  // the rule's last possible start
    };
    std::vector<Rule> rules;    // several make one set, as RFC 2445 allowed
    // It has a rule that is not followed, or more rules or dates than are read: its later
    // occurrences, or some of them, are missing.
    bool ruleRejected = false;
    struct Listed {
        Date start;
        WallTime wall;
        ICalendar::Zone zone;
        Length length;
    };
    std::vector<Listed> listed;  // further occurrences named by date (RDATE)
    std::vector<Date> excluded;  // starts left out; for a series of days, the midnights of those days
    // Days left out of a timed series by an EXDATE written as a date: every occurrence
    // on that day of the series' clock, as libical reads it (days since 1970).
    std::vector<long long> excludedDays;
    // An override with RANGE=THISANDFUTURE: from its occurrence on, each occurrence is moved
    // as that one was, and takes its length and texts.
    struct Future {
        Date from;
        long long wallShift = 0;  // seconds of the wall clock, when the move is read in one zone
        double shift = 0;         // else exact seconds
        bool byWall = true;
        Length length;
        CalendarEvent look;  // texts and whether all day
    };
    std::vector<Future> futures;  // by `from`
    bool isOverride = false;      // it stands for one occurrence of a series (RECURRENCE-ID)

    bool repeats() const { return !rules.empty() || ruleRejected || !listed.empty(); }
};

namespace {

using Record = CalendarFile::Record;
using ICalendar::Zone;

// The day of a wall-clock reading, counted from 1970-01-01.
long long dayNumber(const WallTime& wall) {
    const long long seconds = WallTime{wall.year, wall.month, wall.day}.seconds();
    return seconds >= 0 ? seconds / 86'400 : (seconds - 86'399) / 86'400;
}

// The end of an occurrence: its days counted on the calendar of its zone, then its seconds.
Date endOf(Date start, const WallTime& wall, const Zone& zone, const Length& length) {
    double end = start.secondsSince1970;
    if (length.days != 0) end = zone.instant(wall.addingDays(length.days)).secondsSince1970;
    return Date{std::max(start.secondsSince1970, end + length.seconds)};
}

bool overlaps(Date start, Date end, Date from, Date to) {
    if (end > start) return start < to && end > from;
    return start >= from && start < to;
}

// Walks one rule of an event over [from, to), handing each start to `add` (false when no
// more may be added); `budget` is the number of steps the file may still take. `before` is
// how far before a start its occurrence may still end (its length, or where an override
// moves it), `after` how far after a start it may begin. False when a limit left
// occurrences out.
template <typename Add>
bool walkRule(const Record& record, const Record::Rule& repeat, Date from, Date to, double before, double after,
              long long& budget, Add add) {
    const RepeatRule& rule = repeat.rule;
    // Wall-clock bounds of the starts that can reach the range: two days spare the
    // difference between a wall-clock reading and an instant in any zone.
    const long long startWall = record.startWall.seconds();
    const long long fromWall =
        std::max(startWall, static_cast<long long>(std::floor(from.secondsSince1970 - before)) - 2 * 86'400LL);
    long long lastWall = static_cast<long long>(std::ceil(to.secondsSince1970 + after)) + 2 * 86'400LL;
    if (repeat.until)
        lastWall = std::min(lastWall, static_cast<long long>(std::ceil(repeat.until->secondsSince1970)) + 2 * 86'400LL);
    if (lastWall < fromWall) return true;
    // DTSTART counts as the first of a COUNT even when the rule does not make it.
    std::optional<long long> count = rule.count();
    if (count && !repeat.yieldsStart) *count -= 1;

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
        if (count && yielded >= *count) return true;
        ++yielded;
        if (span + yielded > allowance || --budget < 0) return false;
        const Date start = record.zone.instant(*wall);
        if ((repeat.until && start > *repeat.until) || start.secondsSince1970 >= to.secondsSince1970 + after) return true;
        if (!add(start, *wall)) return false;
    }
    // A walk cut short ended at its bound, unless the rule's count ran out first (a rule
    // with a count is walked from its start, so every occurrence was yielded).
    return !cut || (count && yielded >= *count);
}

// Appends the occurrences of one event that overlap [from, to), in order of time; `budget`
// is the number of steps the file may still take. False when occurrences were left out.
bool expand(const Record& record, Date from, Date to, long long& budget, std::vector<CalendarEvent>& out) {
    const std::size_t room = std::min(maxOccurrences, maxFileOccurrences - std::min(maxFileOccurrences, out.size()));
    const CalendarEvent& first = record.first;
    const auto excluded = [&](Date start, const WallTime& wall) {
        return std::any_of(record.excluded.begin(), record.excluded.end(),
                           [&](Date e) { return std::abs(e.secondsSince1970 - start.secondsSince1970) < 1; }) ||
               std::find(record.excludedDays.begin(), record.excludedDays.end(), dayNumber(wall)) !=
                   record.excludedDays.end();
    };
    // The override that moves the occurrence starting at `start`: the last one from there back.
    const auto futureOf = [&](Date start) -> const Record::Future* {
        auto after = std::upper_bound(record.futures.begin(), record.futures.end(), start.secondsSince1970 + 0.5,
                                      [](double t, const Record::Future& f) { return t < f.from.secondsSince1970; });
        return after == record.futures.begin() ? nullptr : &*std::prev(after);
    };
    std::vector<CalendarEvent> found;
    std::set<long long> starts;  // whole seconds: a date both listed and made by the rule shows once
    const auto add = [&](Date start, const WallTime& wall, const Zone& zone, const Length& length) {
        if (!starts.insert(std::llround(start.secondsSince1970)).second || excluded(start, wall)) return true;
        CalendarEvent occurrence = first;  // its texts are shared, not copied
        Date moved = start;
        WallTime movedWall = wall;
        const Length* movedLength = &length;
        if (const Record::Future* future = futureOf(start)) {
            occurrence.texts = future->look.texts;
            occurrence.allDay = future->look.allDay;
            movedLength = &future->length;
            if (future->byWall) {
                movedWall = WallTime::fromSeconds(wall.seconds() + future->wallShift);
                moved = zone.instant(movedWall);
            } else {
                movedWall = WallTime::fromSeconds(wall.seconds() + std::llround(future->shift));
                moved = Date{start.secondsSince1970 + future->shift};
            }
        }
        const Date end = endOf(moved, movedWall, zone, *movedLength);
        if (!overlaps(moved, end, from, to)) return true;
        if (found.size() >= room) return false;
        occurrence.start = moved;
        occurrence.end = end;
        found.push_back(std::move(occurrence));
        return true;
    };

    // How far from its start an occurrence may reach, moved or not.
    double before = first.end.secondsSince1970 - first.start.secondsSince1970, after = 0;
    for (const auto& future : record.futures) {
        const double shift = future.byWall ? double(future.wallShift) : future.shift;
        before = std::max(before, shift + future.look.end.secondsSince1970 - future.look.start.secondsSince1970);
        after = std::max(after, -shift);
    }

    // DTSTART is the first occurrence, whether the rule makes it or not (RFC 5545 3.8.5.3).
    bool complete = add(first.start, record.startWall, record.zone, record.length);
    for (const auto& rule : record.rules)
        if (!walkRule(record, rule, from, to, before, after, budget,
                      [&](Date start, const WallTime& wall) { return add(start, wall, record.zone, record.length); }))
            complete = false;
    // Later occurrences of a rule that is not followed are missing from any range after the first.
    if (record.ruleRejected && to > first.start) complete = false;
    for (const auto& listed : record.listed)
        if (!add(listed.start, listed.wall, listed.zone, listed.length)) complete = false;
    std::stable_sort(found.begin(), found.end(),
                     [](const CalendarEvent& a, const CalendarEvent& b) { return a.start < b.start; });
    out.insert(out.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
    return complete;
}

// The properties of one VEVENT as read so far.
// A property that may stand once counts where it first stands, as other readers take it.
struct EventLines {
    std::optional<std::string> uid, summary, location, status, duration;
    std::optional<ICalendar::ContentLine> start, end, recurrenceID, stamp;
    std::optional<std::int64_t> sequence;
    std::vector<std::string> rrules;
    std::vector<ICalendar::ContentLine> exdates, rdates;
    bool tooMany = false;  // more RRULE or RDATE lines than are read

    // The override stands for its occurrence and all later ones.
    bool thisAndFuture() const {
        if (!recurrenceID) return false;
        const auto range = recurrenceID->parameters.find("RANGE");
        return range != recurrenceID->parameters.end() && text::uppercased(trimmed(range->second)) == "THISANDFUTURE";
    }
};

// How a date or date-time value of an event is read, by the zones of its file.
class Reader {
public:
    explicit Reader(const ICalendar::Zones& zones) : zones_(zones) {}

    std::optional<ICalendar::DateReading> reading(std::string_view value, const ICalendar::ContentLine& line) const {
        return ICalendar::reading(trimmed(value), line.parameters, zones_);
    }
    std::optional<ICalendar::DateReading> reading(const ICalendar::ContentLine& line) const { return reading(line.value, line); }

    // The start a value (an EXDATE, a RECURRENCE-ID) names in a series: for a series of
    // days, the midnight of the day it names, also when it is written as a date-time (as
    // some programs write it for an all-day event). A time of day names the series' clock
    // reading, as UNTIL does, where the two are written in different forms that RFC 5545
    // does not allow together: a time in UTC on a series of floating times (as the RFC's
    // own examples write it), which has no instants of its own to compare with, and a
    // floating time on a series in a zone. Otherwise it is the instant it names.
    std::optional<Date> seriesStart(std::string_view value, const ICalendar::ContentLine& line, const Record& series) const {
        auto read = reading(value, line);
        if (!read) return std::nullopt;
        const WallTime& w = read->wall;
        if (series.first.allDay) return Zone().instant(WallTime{w.year, w.month, w.day});
        const bool utc = text::uppercased(trimmed(value)).ends_with('Z');
        const bool floating = !utc && !line.parameters.count("TZID");
        if (!read->allDay && ((utc && series.zone.local()) || floating)) return series.zone.instant(w);
        return read->instant();
    }

    const ICalendar::Zones& zones() const { return zones_; }

private:
    const ICalendar::Zones& zones_;
};

// The last start an UNTIL allows. RFC 5545 wants it in UTC when the start names a zone, and
// real files write it every way; it is read as other readers read it. A series of days
// ends with the day UNTIL names, however it is written. A date ends a timed series where
// that day begins in the series' zone. A time in UTC is that instant, except for a series
// of floating times, whose clock it is compared with; any other time is read in the
// series' zone.
Date lastStart(const Record& r, const ICalendar::DateReading& until, bool utc) {
    if (r.first.allDay) {
        const WallTime day{until.wall.year, until.wall.month, until.wall.day};
        return Date{Zone().instant(day.addingDays(1)).secondsSince1970 - 1};
    }
    if (utc && !until.allDay && !r.zone.local()) return until.instant();
    return r.zone.instant(until.wall);
}

// One RDATE value: a date, a date-time, or a period ("start/end" or "start/duration").
std::optional<Record::Listed> listedDate(std::string_view raw, const ICalendar::ContentLine& line, const Length& length,
                                         const Reader& reader) {
    const std::string value = trimmed(raw);
    const auto slash = value.find('/');
    auto start = reader.reading(value.substr(0, slash), line);
    if (!start) return std::nullopt;
    Record::Listed listed{start->instant(), start->wall, start->zone, length};
    if (slash != std::string::npos) {
        const std::string rest = value.substr(slash + 1);
        if (auto period = duration(rest))
            listed.length = *period;
        else if (auto end = reader.reading(rest, line))
            listed.length = Length{0, std::max(0.0, end->instant().secondsSince1970 - listed.start.secondsSince1970)};
    }
    return listed;
}

std::optional<Record> record(const EventLines& lines, const std::string& fallbackID, const std::string& calendarTitle,
                             const std::string& calendarColor, const Reader& reader) {
    if (!lines.start || text::uppercased(lines.status.value_or("")) == "CANCELLED") return std::nullopt;
    auto start = reader.reading(*lines.start);
    if (!start || !start->wall.validDate()) return std::nullopt;
    Record r;
    r.startWall = start->wall;
    r.zone = start->zone;
    CalendarEvent& e = r.first;
    e.texts = std::make_shared<const EventTexts>(
        EventTexts{lines.uid.value_or("").empty() ? fallbackID : *lines.uid, lines.summary.value_or(""),
                   lines.location.value_or(""), calendarTitle, calendarColor});
    e.allDay = start->allDay;
    e.start = start->instant();
    if (lines.end) {
        if (auto end = reader.reading(*lines.end)) {
            // Days from a date to a date: each occurrence ends at a midnight. Otherwise the
            // same exact length for every occurrence.
            if (e.allDay && end->allDay)
                r.length.days = (end->wall.seconds() - r.startWall.seconds()) / 86'400;
            else
                r.length.seconds = end->instant().secondsSince1970 - e.start.secondsSince1970;
        }
    } else if (lines.duration) {
        if (auto length = duration(*lines.duration)) r.length = *length;
    } else if (e.allDay) {
        r.length.days = 1;
    }
    e.end = endOf(e.start, r.startWall, r.zone, r.length);
    for (const std::string& text : lines.rrules) {
        auto rule = RepeatRule::read(text, r.startWall, e.allDay);
        std::optional<Date> until;
        if (rule && rule->until()) {
            if (auto read = reader.reading(*rule->until(), ICalendar::ContentLine{}))
                until = lastStart(r, *read, rule->until()->ends_with('Z'));
            else
                rule.reset();
        }
        if (!rule) {
            r.ruleRejected = true;
            continue;
        }
        auto walk = rule->walk(r.startWall, r.startWall);
        const auto firstMade = walk ? walk->next() : std::nullopt;
        const bool yieldsStart = firstMade && *firstMade == r.startWall;
        r.rules.push_back(Record::Rule{std::move(*rule), yieldsStart, until});
    }
    r.ruleRejected = r.ruleRejected || lines.tooMany;
    for (const auto& line : lines.rdates)
        for (const std::string& value : text::split(line.value, ","))
            if (auto listed = listedDate(value, line, r.length, reader); listed && r.listed.size() < maxListed)
                r.listed.push_back(*listed);
            else if (listed)
                r.ruleRejected = true;
    for (const auto& line : lines.exdates)
        for (const std::string& value : text::split(line.value, ","))
            if (auto read = reader.reading(value, line); read && !e.allDay && read->allDay) {
                if (r.excludedDays.size() < maxListed) r.excludedDays.push_back(dayNumber(read->wall));
            } else if (auto excluded = reader.seriesStart(value, line, r); excluded && r.excluded.size() < maxListed) {
                r.excluded.push_back(*excluded);
            }
    return r;
}

// Where a date-time value is read, as written: in UTC, in a named zone, or floating.
std::string zoneForm(const ICalendar::ContentLine& line) {
    if (text::uppercased(trimmed(line.value)).ends_with('Z')) return "Z";
    const auto tzid = line.parameters.find("TZID");
    return tzid == line.parameters.end() ? std::string() : "TZID=" + trimmed(tzid->second);
}

// How an override with RANGE=THISANDFUTURE moves its occurrence and the later ones: by the
// wall clock when it is read as its RECURRENCE-ID is (so that a move keeps the time of day
// across clock changes, and a series of days stays on whole days), else by the exact time.
Record::Future future(const Record& override, Date from, const EventLines& lines, const Reader& reader) {
    Record::Future f;
    f.from = from;
    f.length = override.length;
    f.look = override.first;
    const auto id = reader.reading(*lines.recurrenceID);
    const auto day = [](const WallTime& w) { return WallTime{w.year, w.month, w.day}.seconds(); };
    if (id && override.first.allDay) {
        f.wallShift = day(override.startWall) - day(id->wall);
    } else if (id && !id->allDay && zoneForm(*lines.recurrenceID) == zoneForm(*lines.start)) {
        f.wallShift = override.startWall.seconds() - id->wall.seconds();
    } else {
        f.byWall = false;
        f.shift = override.first.start.secondsSince1970 - from.secondsSince1970;
    }
    return f;
}

// Which of two copies of one event is the event: the one with the higher SEQUENCE, then
// the later DTSTAMP, then the later one in the file.
bool replaces(const EventLines& later, const EventLines& earlier, const Reader& reader) {
    if (later.sequence.value_or(0) != earlier.sequence.value_or(0))
        return later.sequence.value_or(0) > earlier.sequence.value_or(0);
    const auto stamp = [&](const EventLines& e) {
        auto read = e.stamp ? reader.reading(*e.stamp) : std::nullopt;
        return read ? std::optional<Date>(read->instant()) : std::nullopt;
    };
    const auto a = stamp(later), b = stamp(earlier);
    return !(a && b && *a < *b);
}

// The events of a file that stand: of copies of one event, the one that replaces the others.
std::vector<const EventLines*> standing(const std::vector<EventLines>& events, const Reader& reader) {
    std::map<std::string, std::size_t> copies;  // UID and RECURRENCE-ID -> the copy that stands
    std::vector<bool> stands(events.size(), true);
    for (std::size_t i = 0; i < events.size(); ++i) {
        const EventLines& e = events[i];
        if (e.uid.value_or("").empty()) continue;
        std::string key = *e.uid + '\n';
        if (e.recurrenceID) {
            auto id = reader.reading(*e.recurrenceID);
            key += id ? std::to_string(std::llround(id->instant().secondsSince1970)) : trimmed(e.recurrenceID->value);
        }
        auto [known, added] = copies.emplace(key, i);
        if (added) continue;
        if (replaces(e, events[known->second], reader)) {
            stands[known->second] = false;
            known->second = i;
        } else {
            stands[i] = false;
        }
    }
    std::vector<const EventLines*> out;
    for (std::size_t i = 0; i < events.size(); ++i)
        if (stands[i]) out.push_back(&events[i]);
    return out;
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
    const ICalendar::Zones zones = ICalendar::Zones::read(lines);
    const Reader reader(zones);
    // Where the reader is: the stack of open components. Properties count only directly in
    // VCALENDAR (the calendar's own) or directly in VEVENT (an alarm's SUMMARY is not the
    // event's title).
    std::vector<std::string> open;
    std::optional<EventLines> event;
    std::vector<EventLines> events;
    const auto endEvent = [&] {
        if (event && events.size() < maxEvents) events.push_back(std::move(*event));
        else if (event) ++file.eventsLeftOut_;
        event.reset();
    };

    for (const std::string& rawLine : lines) {
        auto line = ICalendar::contentLine(rawLine);
        if (!line || line->name.empty()) continue;
        const std::string& name = line->name;
        if (name == "BEGIN") {
            const std::string what = text::uppercased(trimmed(line->value));
            // An event stands only directly in a calendar: what is still open around it was
            // never ended, its END line missing or mistyped. It ends here, so that one bad line
            // does not hide the rest of the file; an event cut off so is kept as read.
            if (what == "VEVENT" && open.size() > 1 && open.front() == "VCALENDAR") {
                endEvent();
                open.resize(1);
            }
            if (open.size() >= 16) continue;  // absurd nesting is not followed
            open.push_back(what);
            if (what == "VEVENT" && open.size() == 2 && open.front() == "VCALENDAR") event.emplace();
            continue;
        }
        if (name == "END") {
            // An END closes the innermost component of its name, and with it those inside
            // that were never ended; one that names nothing open is ignored.
            const std::string what = text::uppercased(trimmed(line->value));
            const auto closed = std::find(open.rbegin(), open.rend(), what);
            if (closed == open.rend()) continue;
            open.resize(std::size_t(open.rend() - closed) - 1);
            if (open.size() < 2) endEvent();
            continue;
        }
        if (open.size() == 1 && open.back() == "VCALENDAR") {
            if (name == "X-WR-CALNAME") file.title_ = trimmed(ICalendar::unescape(line->value));
            else if (name == "COLOR" || (name == "X-APPLE-CALENDAR-COLOR" && file.color_.empty()))
                file.color_ = colorValue(line->value);
            continue;
        }
        if (!event || open.size() != 2 || open.back() != "VEVENT") continue;
        const auto once = [&](auto& property, auto value) {
            if (!property) property = std::move(value);
        };
        if (name == "UID") once(event->uid, trimmed(line->value));
        else if (name == "SUMMARY") once(event->summary, trimmed(ICalendar::unescape(line->value)));
        else if (name == "LOCATION") once(event->location, trimmed(ICalendar::unescape(line->value)));
        else if (name == "STATUS") once(event->status, trimmed(line->value));
        else if (name == "DTSTART") once(event->start, *line);
        else if (name == "DTEND") once(event->end, *line);
        else if (name == "DURATION") once(event->duration, line->value);
        else if (name == "RECURRENCE-ID") once(event->recurrenceID, *line);
        else if (name == "DTSTAMP") once(event->stamp, *line);
        else if (name == "SEQUENCE") once(event->sequence, ICalendar::integer(line->value).value_or(0));
        else if (name == "RRULE" && event->rrules.size() < maxRules) event->rrules.push_back(line->value);
        else if (name == "EXDATE" && event->exdates.size() < 1000) event->exdates.push_back(*line);
        else if (name == "RDATE" && event->rdates.size() < 1000) event->rdates.push_back(*line);
        else if (name == "RRULE" || name == "RDATE") event->tooMany = true;
    }
    if (file.title_.empty()) file.title_ = fileTitle;

    // Overrides of an occurrence, with the place of their own record when they have one.
    std::vector<std::pair<const EventLines*, std::optional<std::size_t>>> moved;
    for (const EventLines* e : standing(events, reader)) {
        const std::size_t place = std::size_t(e - events.data());
        auto r = record(*e, fileTitle + "#" + std::to_string(place + 1), file.title_, file.color_, reader);
        if (e->recurrenceID) {
            moved.emplace_back(e, r ? std::optional(file.records_.size()) : std::nullopt);
            if (r) {  // a moved occurrence stands alone
                r->rules.clear();
                r->ruleRejected = false;
                r->listed.clear();
                r->isOverride = true;
            }
        }
        if (r) file.records_.push_back(std::move(*r));
    }

    // An occurrence that was moved, changed or cancelled shows in its new form only; one
    // that stands for all later ones too moves them as it was moved.
    std::multimap<std::string, std::size_t> series;
    for (std::size_t i = 0; i < file.records_.size(); ++i)
        if (!file.records_[i].isOverride) series.emplace(file.records_[i].first.identifier(), i);
    std::vector<bool> dropped(file.records_.size(), false);
    for (const auto& [e, own] : moved) {
        const auto [first, last] = series.equal_range(e->uid.value_or(""));
        for (auto it = first; it != last; ++it) {
            Record& s = file.records_[it->second];
            const auto when = reader.seriesStart(e->recurrenceID->value, *e->recurrenceID, s);
            if (!when) continue;
            if (e->thisAndFuture() && own && s.repeats() && s.futures.size() < maxListed) {
                s.futures.push_back(future(file.records_[*own], *when, *e, reader));
                dropped[*own] = true;
            } else if (s.excluded.size() < maxListed) {
                s.excluded.push_back(*when);
            }
        }
    }
    std::vector<Record> kept;
    kept.reserve(file.records_.size());
    for (std::size_t i = 0; i < file.records_.size(); ++i) {
        if (dropped[i]) continue;
        Record& r = file.records_[i];
        std::stable_sort(r.futures.begin(), r.futures.end(),
                         [](const Record::Future& a, const Record::Future& b) { return a.from < b.from; });
        kept.push_back(std::move(r));
    }
    file.records_ = std::move(kept);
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
