#pragma once
// Reading the dates of Date header fields (RFC 5322, obsolete forms included) and of IMAP
// INTERNALDATE values, without a locale or a date formatter; writing IMAP's dates.
#include <optional>
#include <string>
#include <string_view>

#include "platform/Date.h"

namespace nimbra {

// The point in time, or nothing when the text cannot be read as a date. An impossible
// day, time or zone (31 February, 59:10, -3000) gives nothing rather than a made-up date.
std::optional<Date> parseMailDate(std::string_view text);

// IMAP's date of SEARCH, "1-Feb-2024", for the UTC day of the date.
std::string imapDate(Date date);
// IMAP's date-time of APPEND, "01-Feb-2024 09:05:07 +0000" (without its quotes), in UTC.
std::string imapDateTime(Date date);

}  // namespace nimbra
