#pragma once
// A yearly repeat rule by week numbers (FREQ=YEARLY with BYWEEKNO), followed here because
// libical 3.0 follows it wrongly: without BYDAY it repeats on days in late January, and it
// loses or adds days of a week that reaches into the next year, or of weeks that start on
// another day than Monday.
//
// Weeks are numbered as RFC 5545 says: a week starts on WKST, week 1 is the first with at
// least four days in the year (the one holding 4 January), -1 is the year's last. A
// year's days are the days of its listed weeks that also match the rule's BYMONTH,
// BYYEARDAY, BYMONTHDAY and BYDAY; a rule with none of BYDAY, BYYEARDAY and BYMONTHDAY
// takes the day of the week from DTSTART, as RFC 5545 takes from DTSTART whatever a rule
// leaves out (its "FREQ=YEARLY;BYMONTH=1,2" makes two days a year, each on DTSTART's day
// of the month, not every day of two months). Times of day come from BYHOUR, BYMINUTE and
// BYSECOND, else from DTSTART; BYSETPOS picks among a year's occurrences.
#include <memory>
#include <optional>
#include <vector>

#include "calendar/ICalendarZones.h"

struct icalrecurrencetype;

namespace nimbra::app {

class WeekNumberRule {
public:
    // The rule as followed here when it is yearly by week numbers, from libical's reading of
    // its text; none for any other rule, and for one that RFC 5545 does not allow (a week
    // 0 or past 53, a "first Monday" beside week numbers).
    static std::optional<WeekNumberRule> of(const icalrecurrencetype& rule, const ICalendar::WallTime& start,
                                            bool allDay);

    // One walk over the occurrences from `from` (never before the start) up to `last`
    // (inclusive), in order. A COUNT is the caller's to apply.
    class Walk {
    public:
        std::optional<ICalendar::WallTime> next();

    private:
        friend class WeekNumberRule;
        Walk(std::shared_ptr<const WeekNumberRule> rule, long long from, long long last);
        // Moves on to the next year with occurrences from `from` on; false past `last`.
        bool nextYear();

        std::shared_ptr<const WeekNumberRule> rule_;
        long long from_, last_;  // wall-clock seconds
        int year_ = 0;
        bool done_ = false;
        std::vector<long long> days_;    // of the current year (days since 1970)
        std::vector<long long> picked_;  // the year's places that BYSETPOS keeps
        long long place_ = 0, end_ = 0;  // in the year's occurrences, or in picked_
    };
    static Walk walk(std::shared_ptr<const WeekNumberRule> rule, const ICalendar::WallTime& from,
                     const ICalendar::WallTime& last);

private:
    WeekNumberRule() = default;
    // The days of one calendar year that the rule makes, in order (days since 1970).
    std::vector<long long> days(int year) const;
    long long timeCount() const { return static_cast<long long>(hours_.size() * minutes_.size() * seconds_.size()); }
    // The k-th occurrence of a year of these days, in wall-clock seconds: the times of day
    // are every hour, minute and second listed, in order, so none is kept in a list.
    long long occurrence(const std::vector<long long>& days, long long k) const;

    ICalendar::WallTime start_;
    int interval_ = 1;
    int weekStart_ = 1;  // 0 Sunday ... 6 Saturday
    std::vector<int> weeks_, months_, yearDays_, monthDays_, weekdays_, setPlaces_;
    std::vector<int> hours_, minutes_, seconds_;  // each in order; a day has one time at 0
};

}  // namespace nimbra::app
