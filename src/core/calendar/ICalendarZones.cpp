#include "calendar/ICalendarZones.h"

#include <unicode/basictz.h>
#include <unicode/tztrans.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>
#include <unicode/vtzone.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <limits>
#include <set>

#include "calendar/ICalendarLines.h"
#include "calendar/ICalendarValues.h"
#include "platform/Text.h"

namespace nimbra::ICalendar {

namespace chrono = std::chrono;

struct Zone::Rules {
    std::unique_ptr<const icu::BasicTimeZone> zone;
};

namespace {

constexpr long long daySeconds = 86'400;
// Milliseconds since 1970 long before and long after any calendar's dates.
constexpr double earliest = -1.0e14, latest = 1.0e14;

// What one VTIMEZONE may hold to be followed: the zone database builds every change of
// its rules that end, so their years are counted; rules without end cost nothing.
constexpr std::size_t maxDefinitionLines = 2'000;
constexpr std::size_t maxObservances = 100;
constexpr long long maxRuleYears = 2'000;
constexpr std::size_t maxListedChanges = 1'000;
// Definitions read from one text, kept or found to copy the zone database's zone.
constexpr std::size_t maxNamed = 500;
// Names whose lookup is kept.
constexpr std::size_t maxLookups = 1'000;
// Path-like TZIDs are tried at this many of their slashes.
constexpr std::size_t maxTailTries = 8;

std::string trimmed(std::string_view s) { return text::trimmedWhitespaceAndNewlines(s); }

icu::UnicodeString unicode(std::string_view s) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<std::int32_t>(s.size())));
}

// The name a TZID parameter or an X-WR-TIMEZONE gives, without surrounding quotes.
std::string zoneName(std::string_view raw) {
    std::string name = trimmed(raw);
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = trimmed(name.substr(1, name.size() - 2));
    return name;
}

std::shared_ptr<const Zone::Rules> rules(icu::TimeZone* made) {
    std::unique_ptr<icu::TimeZone> zone(made);
    auto* basic = dynamic_cast<icu::BasicTimeZone*>(zone.get());
    if (!basic) return nullptr;
    zone.release();
    return std::make_shared<const Zone::Rules>(Zone::Rules{std::unique_ptr<const icu::BasicTimeZone>(basic)});
}

// The zone database's zone of an IANA or a Windows zone name.
std::shared_ptr<const Zone::Rules> databaseZone(const std::string& name) {
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString canonical;
    UBool isSystemID = false;
    icu::TimeZone::getCanonicalID(unicode(name), canonical, isSystemID, status);
    if (U_SUCCESS(status) && isSystemID && !canonical.isEmpty()) return rules(icu::TimeZone::createTimeZone(canonical));
    status = U_ZERO_ERROR;
    icu::UnicodeString fromWindows;
    icu::TimeZone::getIDForWindowsID(unicode(name), nullptr, fromWindows, status);
    if (U_SUCCESS(status) && !fromWindows.isEmpty()) return rules(icu::TimeZone::createTimeZone(fromWindows));
    return nullptr;
}

// The offsets in force at a local time, in milliseconds.
std::int32_t offsetAt(const icu::TimeZone& zone, double localMillis) {
    std::int32_t raw = 0, dst = 0;
    UErrorCode status = U_ZERO_ERROR;
    if (const auto* basic = dynamic_cast<const icu::BasicTimeZone*>(&zone))
        basic->getOffsetFromLocal(localMillis, UCAL_TZ_LOCAL_FORMER, UCAL_TZ_LOCAL_FORMER, raw, dst, status);
    else
        zone.getOffset(localMillis, true, raw, dst, status);
    return U_SUCCESS(status) ? raw + dst : 0;
}

std::int32_t offsetAtInstant(const icu::BasicTimeZone& zone, double millis) {
    std::int32_t raw = 0, dst = 0;
    UErrorCode status = U_ZERO_ERROR;
    zone.getOffset(millis, false, raw, dst, status);
    return U_SUCCESS(status) ? raw + dst : std::numeric_limits<std::int32_t>::min();
}

// Whether a change of a zone changes its offset, not only its name.
bool changesOffset(const icu::TimeZoneTransition& change) {
    const auto* before = change.getFrom();
    const auto* after = change.getTo();
    return !before || !after ||
           before->getRawOffset() + before->getDSTSavings() != after->getRawOffset() + after->getDSTSavings();
}

// The changes of a zone's offset after `from` up to `to` (milliseconds since 1970), at most
// `most` of them.
std::vector<double> changes(const icu::BasicTimeZone& zone, double from, double to, std::size_t most) {
    std::vector<double> out;
    icu::TimeZoneTransition change;
    for (int steps = 0; out.size() < most && steps < 1'000 && zone.getNextTransition(from, false, change) &&
                        change.getTime() <= to;
         ++steps) {
        from = change.getTime();
        if (changesOffset(change)) out.push_back(from);
    }
    return out;
}

// The last change of a zone's offset before `to`.
std::optional<double> lastChange(const icu::BasicTimeZone& zone, double to) {
    icu::TimeZoneTransition change;
    for (int steps = 0; steps < 1'000 && zone.getPreviousTransition(to, false, change); ++steps) {
        to = change.getTime();
        if (changesOffset(change)) return to;
    }
    return std::nullopt;
}

// Whether a text's definition of a zone is a copy of the zone database's zone of its name:
// both give the same offsets over the years the definition tells of, from a year before
// `now` (milliseconds since 1970) to two years after; a definition whose changes end
// earlier (one that a program wrote for the dates of its events) over its last year of
// changes.
bool copies(const icu::BasicTimeZone& definition, const icu::BasicTimeZone& database, double now) {
    constexpr double year = 366.0 * daySeconds * 1000;
    constexpr std::size_t most = 64;
    double from = now - year, to = now + 2 * year;
    if (const auto first = changes(definition, earliest, to, 1); !first.empty()) {
        if (changes(definition, to, to + 2 * year, 1).empty()) {
            const double last = lastChange(definition, to + 1).value_or(first.front());
            to = std::min(to, last);
            from = std::min(from, last - year);
        }
        from = std::max(from, first.front());
    }
    std::vector<double> instants{from};
    for (const icu::BasicTimeZone* zone : {&definition, &database})
        for (double at : changes(*zone, from, to, most)) instants.push_back(at);
    return std::all_of(instants.begin(), instants.end(),
                       [&](double t) { return offsetAtInstant(definition, t) == offsetAtInstant(database, t); });
}

// The names a path-like TZID ends in, longest first: "America/New_York" and "New_York" of
// "/mozilla.org/20070129_1/America/New_York".
std::vector<std::string> pathTails(const std::string& name) {
    std::vector<std::string> tails;
    for (auto slash = name.find('/'); slash != std::string::npos && tails.size() < maxTailTries;
         slash = name.find('/', slash + 1))
        tails.push_back(name.substr(slash + 1));
    return tails;
}

// Whether a name is one the zone database reads better than any copy a file holds: an
// Area/Location name or a link to one (Europe/Moscow, US/Eastern, Japan), whose history
// the database keeps current, where a file's copy is often stale, partial or wrong. Not
// so the old abbreviation-style names it keeps as one fixed offset (EST, MST, HST), which
// files also use for a zone with summer time, nor names it knows only by mapping (Windows).
bool namesPlace(const std::string& name) {
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString canonical;
    UBool isSystemID = false;
    icu::TimeZone::getCanonicalID(unicode(name), canonical, isSystemID, status);
    if (U_FAILURE(status) || !isSystemID || canonical.isEmpty()) return false;
    if (name.find('/') != std::string::npos) return true;
    const auto zone = rules(icu::TimeZone::createTimeZone(canonical));
    return zone && !changes(*zone->zone, earliest, latest, 1).empty();
}

// Whether a TZID names such a place, itself or as the end of a path: a leading "/" names a
// zone of some registry (RFC 5545 3.2.19), and desktop calendars write their own copy of
// the place's zone under a path such as "/freeassociation.sourceforge.net/Tzfile/America/
// New_York" or "/mozilla.org/20070129_1/America/New_York", as stale as any other copy.
bool namesPlaceOrItsPath(const std::string& name) {
    if (namesPlace(name)) return true;
    if (!name.starts_with('/')) return false;
    const auto tails = pathTails(name);
    return std::any_of(tails.begin(), tails.end(), namesPlace);
}

// Components that stand only directly in a calendar.
bool topLevel(const std::string& component) {
    return component == "VEVENT" || component == "VTODO" || component == "VJOURNAL" || component == "VFREEBUSY" ||
           component == "VTIMEZONE" || component == "VCALENDAR";
}

std::optional<long long> number(std::string_view s) {
    long long n = 0;
    auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), n);
    if (error != std::errc() || end == s.data()) return std::nullopt;
    return n;
}

// One VTIMEZONE as it is read: its lines written out again for the zone database, and
// what they would cost it.
class Definition {
public:
    // Takes one line of the definition; false once it is too large to follow.
    bool take(const ContentLine& line) {
        if (++lines_ > maxDefinitionLines) return false;
        std::string value = trimmed(line.value);
        const std::string& name = line.name;
        if (name == "BEGIN" || name == "END") value = text::uppercased(value);
        std::string written = name + ":" + value + "\r\n";
        if (name == "BEGIN" && (value == "STANDARD" || value == "DAYLIGHT")) {
            if (observance_ || ++observances_ > maxObservances) return false;
            observance_ = Observance{};
            observance_->lines.push_back(std::move(written));
            return true;
        }
        if (!observance_) {
            if (name == "TZID" && tzid_.empty())
                tzid_ = trimmed(unescape(value));  // TEXT: "(UTC+07:00) Bangkok\, Hanoi\, Jakarta"
            text_ += written;
            return true;
        }
        Observance& o = *observance_;
        if (name == "END" && (value == "STANDARD" || value == "DAYLIGHT")) {
            if (o.rule && o.startYear) {
                long long last = *o.startYear;
                if (o.untilYear) last = *o.untilYear;
                else if (o.count) last = *o.startYear + *o.count - 1;
                ruleYears_ += std::max(0LL, last - *o.startYear);
                if (ruleYears_ > maxRuleYears) return false;
            }
            text_ += o.written(written);
            observance_.reset();
            return true;
        }
        if (name == "DTSTART") {
            o.start = value;
            o.startYear = number(std::string_view(value).substr(0, 4));
        } else if (name == "RRULE") {
            o.rule = true;
            for (const std::string& part : text::split(text::uppercased(value), ";")) {
                if (part.starts_with("UNTIL=")) o.untilYear = number(std::string_view(part).substr(6, 4));
                if (part.starts_with("COUNT=")) o.count = number(std::string_view(part).substr(6));
            }
        } else if (name == "RDATE") {
            o.listed = true;
            listed_ += static_cast<std::size_t>(std::count(value.begin(), value.end(), ',')) + 1;
            if (listed_ > maxListedChanges) return false;
        }
        o.lines.push_back(std::move(written));
        return true;
    }

    const std::string& tzid() const { return tzid_; }

    // The zone the definition describes; none when the zone database cannot follow it.
    std::shared_ptr<const Zone::Rules> zone() const {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::VTimeZone> zone(icu::VTimeZone::createVTimeZone(unicode(text_), status));
        if (U_FAILURE(status) || !zone) return nullptr;
        // A definition it could not follow is left without a name, and without rules that
        // could be asked for an offset.
        icu::UnicodeString id;
        if (zone->getID(id).isEmpty()) return nullptr;
        return std::make_shared<const Zone::Rules>(Zone::Rules{std::move(zone)});
    }

private:
    // A STANDARD or DAYLIGHT part: from its DTSTART on, the offset changes at each onset
    // its RRULE makes and at each date its RDATE lists.
    struct Observance {
        std::vector<std::string> lines;  // as written for the zone database, from its BEGIN
        std::optional<std::string> start;
        std::optional<long long> startYear, untilYear, count;
        bool rule = false, listed = false;

        // The observance as the zone database follows it, ended by `end`. The database takes
        // the RDATEs alone as the onsets, leaving out the DTSTART that is the first of them
        // (RFC 5545 3.6.5), and follows no observance with both an RRULE and RDATEs: the
        // DTSTART is listed too, and the dates are written as an observance of their own.
        std::string written(const std::string& end) const {
            std::string ruled, dated;
            for (const std::string& line : lines) {
                if (!line.starts_with("RDATE:")) ruled += line;
                if (!line.starts_with("RRULE:")) dated += line;
            }
            if (!listed || !start) return ruled + end;  // without a DTSTART it is not followed at all
            dated += "RDATE:" + *start + "\r\n" + end;
            return rule ? ruled + end + dated : dated;
        }
    };
    std::string tzid_;
    std::string text_;
    std::size_t lines_ = 0, observances_ = 0, listed_ = 0;
    long long ruleYears_ = 0;
    std::optional<Observance> observance_;  // the one being read
};

}  // namespace

bool WallTime::validDate() const {
    return chrono::year_month_day{chrono::year{year}, chrono::month(unsigned(month)), chrono::day(unsigned(day))}.ok();
}

long long WallTime::seconds() const {
    // Months carry into years; days, hours, minutes and seconds carry by adding.
    const long long months = static_cast<long long>(year) * 12 + (month - 1);
    const long long y = months >= 0 ? months / 12 : (months - 11) / 12;
    const unsigned m = static_cast<unsigned>(months - y * 12 + 1);
    const chrono::sys_days first{chrono::year_month_day{chrono::year{int(y)}, chrono::month{m}, chrono::day{1}}};
    return (first.time_since_epoch().count() + day - 1) * daySeconds + hour * 3600LL + minute * 60LL + second;
}

WallTime WallTime::fromSeconds(long long seconds) {
    long long days = seconds / daySeconds, rest = seconds % daySeconds;
    if (rest < 0) {
        rest += daySeconds;
        --days;
    }
    const chrono::year_month_day date{chrono::sys_days(chrono::days(days))};
    return {int(date.year()), int(unsigned(date.month())), int(unsigned(date.day())),
            int(rest / 3600),  int(rest / 60 % 60),         int(rest % 60)};
}

Zone Zone::utc() {
    static const Zone utc(rules(icu::TimeZone::createTimeZone("Etc/UTC")));  // never changed: shared by every reader
    return utc;
}

Date Zone::instant(const WallTime& wall) const {
    const double local = static_cast<double>(wall.seconds()) * 1000.0;
    std::int32_t offset = 0;
    if (rules_) {
        offset = offsetAt(*rules_->zone, local);
    } else {
        const std::unique_ptr<icu::TimeZone> current(icu::TimeZone::createDefault());
        offset = offsetAt(*current, local);
    }
    return Date{(local - offset) / 1000.0};
}

Zones Zones::read(const std::vector<std::string>& unfoldedLines) {
    Zones zones;
    std::vector<std::string> open;  // the components open around a line outside a definition
    std::optional<Definition> definition;
    int depth = 0;  // components open inside the definition
    bool followed = true;
    std::string calendarZone;
    std::set<std::string> named;  // the names of the definitions read: the first of a name counts
    const double now = static_cast<double>(
        chrono::duration_cast<chrono::milliseconds>(chrono::system_clock::now().time_since_epoch()).count());

    for (const std::string& raw : unfoldedLines) {
        auto line = contentLine(raw);
        if (!line || line->name.empty()) continue;
        const std::string what = line->name == "BEGIN" || line->name == "END" ? text::uppercased(trimmed(line->value)) : "";
        if (definition) {
            if (line->name == "BEGIN" && topLevel(what)) {
                definition.reset();  // never ended: the definition is left out
            } else {
                if (line->name == "BEGIN") ++depth;
                const bool ends = line->name == "END" && what == "VTIMEZONE" && depth == 0;
                if (line->name == "END") depth = std::max(0, depth - 1);
                followed = followed && definition->take(*line);
                if (ends) {
                    const std::string& tzid = definition->tzid();
                    if (followed && !tzid.empty() && zones.defined_.size() < maxDefinitions && named.insert(tzid).second &&
                        named.size() <= maxNamed && !namesPlaceOrItsPath(tzid)) {
                        auto zone = definition->zone();
                        const auto database = zone ? databaseZone(tzid) : nullptr;
                        if (zone && !(database && copies(*zone->zone, *database->zone, now)))
                            zones.defined_.emplace(tzid, Zone(std::move(zone)));
                    }
                    definition.reset();
                }
                continue;
            }
        }
        if (line->name == "BEGIN" && what == "VTIMEZONE") {
            definition.emplace();
            depth = 0;
            followed = definition->take(*line);
        } else if (line->name == "BEGIN") {
            if (open.size() < 32) open.push_back(what);
        } else if (line->name == "END") {
            if (!open.empty() && open.back() == what) open.pop_back();
        } else if (line->name == "X-WR-TIMEZONE" && calendarZone.empty() &&
                   (open.empty() || (open.size() == 1 && open.front() == "VCALENDAR"))) {
            calendarZone = zoneName(line->value);
        }
    }
    if (!calendarZone.empty())
        if (auto zone = zones.known(calendarZone)) zones.floating_ = *zone;
    return zones;
}

std::optional<Zone> Zones::known(const std::string& name) const {
    if (name.empty()) return std::nullopt;
    if (auto defined = defined_.find(name); defined != defined_.end()) return defined->second;
    if (auto zone = databaseZone(name)) return Zone(std::move(zone));
    // "/freeassociation.sourceforge.net/Tzfile/America/Los_Angeles", "/mozilla.org/20050126_1/Europe/Berlin"
    for (const std::string& tail : pathTails(name))
        if (auto zone = databaseZone(tail)) return Zone(std::move(zone));
    return std::nullopt;
}

Zone Zones::named(std::string_view tzid) const {
    const std::string name = zoneName(tzid);
    std::lock_guard hold(lookups_->lock);
    if (auto seen = lookups_->found.find(name); seen != lookups_->found.end()) return seen->second.value_or(floating_);
    auto zone = known(name);
    if (lookups_->found.size() < maxLookups) lookups_->found.emplace(name, zone);
    return zone.value_or(floating_);
}

}  // namespace nimbra::ICalendar
