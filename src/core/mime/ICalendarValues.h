#pragma once
// iCalendar property values: dates with their time zones, calendar users and text.
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "mime/Address.h"
#include "platform/Date.h"

namespace nimbra::ICalendar {

struct DateValue {
    Date instant;
    bool allDay = false;

    friend bool operator==(const DateValue&, const DateValue&) = default;
};

// A date property's value: in UTC when it ends with "Z", else in the zone its TZID names
// (an IANA or a Windows zone name, quoted or not), else in the current zone. A date
// without a time of day is midnight of that day in the current zone.
std::optional<DateValue> date(std::string_view value, const std::map<std::string, std::string>& parameters);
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
