#pragma once
// The date texts the windows share, so that rows, headers, menus, toasts and the status
// line show dates in the same five shapes. The English words are fixed; everything else
// comes from the calendar's locale and time zone.
#include <string>

#include "dates/LocalCalendar.h"
#include "platform/Date.h"

namespace nimbra::app::Dates {

// Weekday, month, day, hour and minute: "Fri, Mar 7, 3:05 PM".
std::string full(Date date, const LocalCalendar& calendar);
// The age of a past moment: "just now", "12 min ago", else the time of day.
std::string relative(Date date, Date now, const LocalCalendar& calendar);
// The date of a list row: the time today, "Yesterday", a weekday, "Mar 7" or "3/7/2024".
std::string shortDate(Date date, Date now, const LocalCalendar& calendar);
// An upcoming moment: "today 3 PM", "tomorrow 9:30 AM", "Fri 3 PM", "Mar 14".
std::string soon(Date date, Date now, const LocalCalendar& calendar);
// The thread list's section title: "Today", "Yesterday", "This Week", "Last Week", "March".
std::string group(Date date, Date now, const LocalCalendar& calendar);

}  // namespace nimbra::app::Dates
