#pragma once
// The reader's own date texts, in the user's locale and time zone: an invitation's
// "when" line and the dates of upcoming items.
#include <string>

#include "platform/Date.h"

namespace nimbra::app::reader::ReaderDates {

// "Friday, March 7, all day", "Friday, March 7, 2:00 PM", or with " – " and the end time.
std::string inviteWhen(Date start, const Date* end, bool allDay);
// The abbreviated month in capitals and the day of the month ("MAR", "7").
std::string monthBadge(Date date);
std::string dayOfMonth(Date date);
// "Today", "Tomorrow" or "Fri, Mar 7", followed by ", " and the time when known.
std::string upcomingWhen(Date date, bool hasTime, Date now);

}  // namespace nimbra::app::reader::ReaderDates
