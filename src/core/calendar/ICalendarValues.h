#pragma once
// iCalendar property values: dates with their time zones, calendar users and text.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "calendar/ICalendarZones.h"
#include "mime/Address.h"
#include "platform/Date.h"

namespace nimbra::ICalendar {

struct DateValue {
    Date instant;
    bool allDay = false;

    friend bool operator==(const DateValue&, const DateValue&) = default;
};

// A date property's value as written: its clock reading, and the zone that reading is in.
struct DateReading {
    WallTime wall;  // the fields as written; out of range ones carry over
    bool allDay = false;
    Zone zone;

    Date instant() const { return zone.instant(wall); }
};

// A date property's value: in UTC when it ends with "Z", else in the zone its TZID names
// (see Zones), else a floating time. A date without a time of day is midnight of that day
// in the current zone: it is the same calendar day wherever the reader is.
std::optional<DateReading> reading(std::string_view value, const std::map<std::string, std::string>& parameters,
                                   const Zones& zones);
std::optional<DateValue> date(std::string_view value, const std::map<std::string, std::string>& parameters,
                              const Zones& zones = Zones());
// An INTEGER value such as SEQUENCE (an optional sign, spaces and tabs around); none when
// it is not one.
std::optional<std::int64_t> integer(std::string_view value);
// A calendar user (ORGANIZER, ATTENDEE) as an address; none without an at sign.
std::optional<Address> person(std::string_view value, const std::map<std::string, std::string>& parameters);
// TEXT value unescaping: \n \N \, \; and \\.
std::string unescape(std::string_view value);
// A TEXT value to write. Line breaks of every kind become the "\n" escape and any other
// control character a space, so outside text cannot start a new property.
std::string escape(std::string_view value);
// An instant as an iCalendar UTC time, e.g. 20260131T090500Z.
std::string stamp(Date instant);
// The day of an instant in the current zone as eight digits, e.g. 20260131.
std::string dayStamp(Date instant);

}  // namespace nimbra::ICalendar
