#pragma once
// The calendar section's month grid in the user's calendar (or fixed settings, for
// tests): the whole weeks that hold a month, beginning on the calendar's first weekday,
// the weekday names in that order, and moving between months.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dates/LocalCalendar.h"
#include "platform/Date.h"

namespace nimbra::app {

class MonthGrid {
public:
    explicit MonthGrid(const CalendarSettings& settings = {});
    ~MonthGrid();
    MonthGrid(const MonthGrid&) = delete;
    MonthGrid& operator=(const MonthGrid&) = delete;

    // The first instant of the month that holds `moment`; the moment itself when the
    // calendar cannot tell.
    Date monthContaining(Date moment) const;
    // `month` plus a number of months; none when the calendar gives no date.
    std::optional<Date> shifted(Date month, int months) const;
    // The start of each day from the first day of the week that holds the month's first
    // day to the last day of the week that holds its last day: 28, 35 or 42 days; empty
    // when the calendar cannot tell.
    std::vector<Date> days(Date month) const;
    // The short weekday names, the calendar's first weekday first.
    std::vector<std::string> weekdaySymbols() const;
    // 1 Sunday … 7 Saturday.
    int firstWeekday() const;
    int dayOfMonth(Date moment) const;
    bool sameMonth(Date a, Date b) const;

    // Day questions and locale texts in the same calendar.
    const LocalCalendar& local() const { return local_; }

private:
    struct Prototype;
    std::unique_ptr<Prototype> calendar_;
    LocalCalendar local_;
};

}  // namespace nimbra::app
