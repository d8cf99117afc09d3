/*
 * Follows a yearly rule that lists week numbers. The parsed rule becomes plain lists, from which
 * the matching days of one calendar year are worked out at a time. A year's occurrences are
 * numbered rather than stored, so a walk keeps only the days and a place among them. The walk
 * moves on by the rule's interval when a year is used up and ends at its upper bound.
 */
#include "platform/WeekNumberRule.h"

#include <libical/ical.h>

#include <algorithm>

namespace nimbra::app {

using ICalendar::WallTime;

namespace {

constexpr long long daySeconds = 86'400;

// Rounds down for negative values as well, so a time before 1970 falls on its own day: -1 second
// gives day -1, where plain division gives 0. The divisor must be positive.
long long floorDiv(long long a, long long b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

long long dayOf(const WallTime& w) { return floorDiv(WallTime{w.year, w.month, w.day}.seconds(), daySeconds); }
long long dayOf(int year, int month, int day) { return dayOf(WallTime{year, month, day}); }

// 0 Sunday ... 6 Saturday: 1970-01-01 was a Thursday.
int weekday(long long day) { return int(((day + 4) % 7 + 7) % 7); }

// A list of libical's, up to its end mark.
template <std::size_t N>
std::vector<int> listed(const short (&values)[N]) {
    std::vector<int> out;
    for (short v : values) {
        if (v == ICAL_RECURRENCE_ARRAY_MAX) break;
        out.push_back(v);
    }
    return out;
}

bool has(const std::vector<int>& list, int value) { return std::find(list.begin(), list.end(), value) != list.end(); }

}  // namespace

// Gives none both for a rule of another kind and for one with a week or weekday entry that cannot
// be followed here.
std::optional<WeekNumberRule> WeekNumberRule::of(const icalrecurrencetype& rule, const WallTime& start, bool allDay) {
    if (rule.freq != ICAL_YEARLY_RECURRENCE || rule.by_week_no[0] == ICAL_RECURRENCE_ARRAY_MAX) return std::nullopt;
    WeekNumberRule out;
    out.start_ = start;
    // Below 1 the walk would divide by zero or never move on to a later year.
    out.interval_ = std::max<int>(1, rule.interval);
    // libical counts weekdays from 1 for Sunday, weekday() from 0.
    if (rule.week_start != ICAL_NO_WEEKDAY) out.weekStart_ = int(rule.week_start) - 1;
    out.weeks_ = listed(rule.by_week_no);
    if (std::any_of(out.weeks_.begin(), out.weeks_.end(), [](int w) { return w == 0 || w > 53 || w < -53; }))
        return std::nullopt;
    for (int month : listed(rule.by_month)) out.months_.push_back(icalrecurrencetype_month_month(short(month)));
    out.yearDays_ = listed(rule.by_year_day);
    out.monthDays_ = listed(rule.by_month_day);
    for (int day : listed(rule.by_day)) {
        // RFC 5545 allows no "first Monday" beside week numbers.
        if (icalrecurrencetype_day_position(short(day)) != 0) return std::nullopt;
        out.weekdays_.push_back(int(icalrecurrencetype_day_day_of_week(short(day))) - 1);
    }
    // Without a day filter the rule keeps the weekday of the event's start; a list of months alone
    // does not name a day.
    if (out.weekdays_.empty() && out.yearDays_.empty() && out.monthDays_.empty())
        out.weekdays_.push_back(weekday(dayOf(start)));
    out.setPlaces_ = listed(rule.by_set_pos);
    // occurrence() must rise with its index for the walk's binary search, so the times of day are
    // sorted and free of duplicates. An empty list takes the start's value, which leaves at least
    // one time a day.
    const auto ordered = [](std::vector<int> list, int otherwise) {
        if (list.empty()) list.push_back(otherwise);
        std::sort(list.begin(), list.end());
        list.erase(std::unique(list.begin(), list.end()), list.end());
        return list;
    };
    out.hours_ = ordered(allDay ? std::vector<int>{} : listed(rule.by_hour), allDay ? 0 : start.hour);
    out.minutes_ = ordered(allDay ? std::vector<int>{} : listed(rule.by_minute), allDay ? 0 : start.minute);
    out.seconds_ = ordered(allDay ? std::vector<int>{} : listed(rule.by_second), allDay ? 0 : start.second);
    return out;
}

// The days of one calendar year that lie in a listed week and pass every other filter, ascending
// and without duplicates. An empty filter lets all days through.
std::vector<long long> WeekNumberRule::days(int year) const {
    // The first day of week 1 of a year: of the week that holds 4 January.
    const auto firstWeek = [&](int y) {
        const long long fourth = dayOf(y, 1, 4);
        // Steps back from 4 January to the start of its week. With weeks from Monday (1), 4
        // January 2026 is a Sunday (0): (0 - 1 + 7) % 7 = 6 days back, to 29 December 2025.
        return fourth - (weekday(fourth) - weekStart_ + 7) % 7;
    };
    const long long first = dayOf(year, 1, 1), next = dayOf(year + 1, 1, 1);
    const auto matches = [&](long long day) {
        const WallTime date = WallTime::fromSeconds(day * daySeconds);
        if (!months_.empty() && !has(months_, date.month)) return false;
        const long long ofYear = day - first + 1, yearLength = next - first;
        // Negative entries count from the year's end: day 365 of 365 also matches 365 - 365 - 1 =
        // -1.
        if (!yearDays_.empty() && !has(yearDays_, int(ofYear)) && !has(yearDays_, int(ofYear - yearLength - 1)))
            return false;
        // December asks for month 13 here, which relies on seconds() carrying it into the next
        // year.
        const long long monthLength = dayOf(date.year, date.month + 1, 1) - dayOf(date.year, date.month, 1);
        if (!monthDays_.empty() && !has(monthDays_, date.day) && !has(monthDays_, int(date.day - monthLength - 1)))
            return false;
        return weekdays_.empty() || has(weekdays_, weekday(day));
    };
    // The listed weeks of the year before, this one and the next, each counted in its own
    // year: the first days of January may be in the last week of the year before, the last
    // days of December in week 1 of the next.
    std::vector<long long> out;
    long long weekOne = firstWeek(year - 1);
    for (int weekYear = year - 1; weekYear <= year + 1; ++weekYear) {
        const long long nextWeekOne = firstWeek(weekYear + 1), weeks = (nextWeekOne - weekOne) / 7;
        for (int w : weeks_) {
            // In a year of 52 weeks, -1 becomes 52 + -1 + 1 = 52, while 53 is skipped.
            const long long number = w > 0 ? w : weeks + w + 1;
            if (number < 1 || number > weeks) continue;
            for (long long day = weekOne + (number - 1) * 7, end = day + 7; day < end; ++day)
                if (day >= first && day < next && matches(day)) out.push_back(day);
        }
        weekOne = nextWeekOne;
    }
    // Weeks come in the order the rule lists them, and two entries such as 52 and -1 can name the
    // same week.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// Reads index k as a day followed by hour, minute and second, the second changing fastest. With
// hours 9 and 17, minutes 0 and 30 and one second, a day has 4 times, so k = 6 is the second day
// (6 / 4 = 1) at time 2, which is 17:00. k must be below days times timeCount().
long long WeekNumberRule::occurrence(const std::vector<long long>& days, long long k) const {
    const long long times = timeCount(), m = static_cast<long long>(minutes_.size());
    const long long s = static_cast<long long>(seconds_.size());
    const long long time = k % times;
    return days[std::size_t(k / times)] * daySeconds + hours_[std::size_t(time / (m * s))] * 3600LL +
           minutes_[std::size_t(time / s % m)] * 60LL + seconds_[std::size_t(time % s)];
}

WeekNumberRule::Walk WeekNumberRule::walk(std::shared_ptr<const WeekNumberRule> rule, const WallTime& from,
                                          const WallTime& last) {
    // Nothing before the event's start may come out, even when the walk is asked to begin earlier.
    // Read before the rule is moved from.
    const long long begin = std::max(from.seconds(), rule->start_.seconds());
    return Walk(std::move(rule), begin, last.seconds());
}

WeekNumberRule::Walk::Walk(std::shared_ptr<const WeekNumberRule> rule, long long from, long long last)
    : rule_(std::move(rule)), from_(from), last_(last) {
    // The year before the first of the rule's years that may hold `from`.
    const int start = rule_->start_.year, fromYear = WallTime::fromSeconds(from).year;
    // Whole intervals keep the years in step with the start: from 2020 every 3 years, asked from
    // 2027, 7 / 3 * 3 = 6 gives 2026, less 3 is 2023, and nextYear() first adds the 3 back.
    year_ = start + std::max(0, fromYear - start) / rule_->interval_ * rule_->interval_ - rule_->interval_;
    done_ = !nextYear();
}

bool WeekNumberRule::Walk::nextYear() {
    // A year's occurrences are its days times the times of day, in order; of them, the
    // places that BYSETPOS keeps, and none before `from`.
    for (;;) {
        year_ += rule_->interval_;
        // This bound also ends the loop for a rule that no date satisfies.
        if (WallTime{year_, 1, 1}.seconds() > last_) return false;
        days_ = rule_->days(year_);
        const long long total = static_cast<long long>(days_.size()) * rule_->timeCount();
        picked_.clear();
        if (!rule_->setPlaces_.empty()) {
            for (int p : rule_->setPlaces_) {
                // Places count over the whole year's set, and only then are those before the
                // walk's beginning dropped. Place 1 is index 0, -1 is the last, and places outside
                // the set are ignored.
                const long long k = p > 0 ? p - 1 : total + p;
                if (k >= 0 && k < total && rule_->occurrence(days_, k) >= from_) picked_.push_back(k);
            }
            std::sort(picked_.begin(), picked_.end());
            picked_.erase(std::unique(picked_.begin(), picked_.end()), picked_.end());
            place_ = 0;
            end_ = static_cast<long long>(picked_.size());
        } else {
            // When the whole year lies before the beginning, the search ends at the total and the
            // loop goes on to the next year.
            long long low = 0, high = total;  // the first occurrence from `from` on
            while (low < high) {
                const long long middle = low + (high - low) / 2;
                if (rule_->occurrence(days_, middle) < from_) low = middle + 1;
                else high = middle;
            }
            place_ = low;
            end_ = total;
        }
        if (place_ < end_) return true;
    }
}

std::optional<WallTime> WeekNumberRule::Walk::next() {
    if (done_ || (place_ >= end_ && !nextYear())) {
        done_ = true;
        return std::nullopt;
    }
    // The place is itself the index, unless set places were picked; then it points into their
    // list.
    const long long k = rule_->setPlaces_.empty() ? place_ : picked_[std::size_t(place_)];
    ++place_;
    const long long seconds = rule_->occurrence(days_, k);
    // Occurrences only rise, so the first one past the bound ends the walk for good.
    if (seconds > last_) {
        done_ = true;
        return std::nullopt;
    }
    return WallTime::fromSeconds(seconds);
}

}  // namespace nimbra::app
