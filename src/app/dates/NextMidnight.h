#pragma once
// The moment the local day after `now` begins, where day words and date groups turn over.
#include "dates/LocalCalendar.h"
#include "platform/Date.h"

namespace nimbra::app {

// A day on when the calendar cannot say.
inline Date nextMidnight(Date now, const LocalCalendar& calendar) {
    const auto tomorrow = calendar.addingDays(now, 1);
    const Date midnight = tomorrow ? calendar.startOfDay(*tomorrow) : now.adding(86400);
    return now < midnight ? midnight : now.adding(86400);
}

}  // namespace nimbra::app
