#pragma once
// Clock readings and the time zones an iCalendar text names for them.
//
// A TZID that names a place the zone database knows (an Area/Location name such as
// Europe/Moscow, or a link such as US/Eastern), or a path that ends in one (a desktop
// calendar's "/freeassociation.sourceforge.net/Tzfile/America/Los_Angeles"), is read as
// the database knows that place, with its whole history, whatever the text defines under
// that name: a file's copy of such a zone is often stale, partial or wrong, and a meeting
// is set by the clock of its place. Any other name is read as the text's own VTIMEZONE of
// that name (Outlook's "(UTC+07:00) Bangkok, Hanoi, Jakarta", a Windows name, an invented
// "Sydney_Office", or a file's own "EST" with summer time, where the database keeps one
// fixed offset), as RFC 5545 says; a definition that gives the same offsets as the zone database's zone of its name,
// from a year ago to two years ahead, is a copy of that zone, and the name is read as the
// database knows it. A name the text does not define is read as the zone database knows
// it (an IANA or a Windows zone name), else as the IANA name that ends such a path. A name
// known nowhere is read like a floating time. Floating times are read in the zone the
// calendar's X-WR-TIMEZONE names, else in the current zone.
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Date.h"

namespace nimbra::ICalendar {

// A date and time of day as a calendar writes it, without a zone.
struct WallTime {
    int year = 1970, month = 1, day = 1;
    int hour = 0, minute = 0, second = 0;

    // The date exists in the Gregorian calendar (the time of day is not checked).
    bool validDate() const;
    // Seconds since 1970-01-01 00:00 of the same wall-clock reading: for distances and
    // bounds between wall-clock times, never an instant. Fields out of range carry over.
    long long seconds() const;
    static WallTime fromSeconds(long long seconds);
    WallTime addingDays(long long days) const { return fromSeconds(seconds() + days * 86'400); }

    friend bool operator==(const WallTime&, const WallTime&) = default;
};

// A zone in which clock readings are turned into instants; by default the zone the
// computer is in at the moment a reading is turned.
class Zone {
public:
    Zone() = default;
    static Zone utc();

    // The instant of a reading of this zone's clock. A reading the clock skips when it is
    // put forward is read with the offset before the change, and one it shows twice is the
    // first of them (RFC 5545 3.3.5).
    Date instant(const WallTime& wall) const;
    // The zone the computer is in, whichever that is when a reading is turned.
    bool local() const { return !rules_; }

    struct Rules;  // the zone database's or the text's definition

private:
    explicit Zone(std::shared_ptr<const Rules> rules) : rules_(std::move(rules)) {}
    std::shared_ptr<const Rules> rules_;  // none: the current zone
    friend class Zones;
};

// The zones one calendar text defines and names.
class Zones {
public:
    // VTIMEZONE definitions kept from one text, besides copies of the zone database's
    // zones; a text with more is read with these only.
    static constexpr std::size_t maxDefinitions = 50;

    // No definitions; floating times in the current zone.
    Zones() = default;
    // The VTIMEZONE definitions and the X-WR-TIMEZONE of a calendar's unfolded lines. A
    // definition that cannot be read, or that is too large to follow, is left out.
    static Zones read(const std::vector<std::string>& unfoldedLines);

    // The zone a TZID parameter names, as written (surrounding quotes allowed).
    Zone named(std::string_view tzid) const;
    // Where times without a zone are read.
    const Zone& floating() const { return floating_; }

private:
    std::optional<Zone> known(const std::string& name) const;

    // Names looked up before: a calendar names the same few zones on every event.
    struct Lookups {
        std::mutex lock;
        std::map<std::string, std::optional<Zone>> found;
    };

    std::map<std::string, Zone> defined_;
    Zone floating_;
    std::unique_ptr<Lookups> lookups_ = std::make_unique<Lookups>();
};

}  // namespace nimbra::ICalendar
