#include "platform/RepeatRule.h"

#include <libical/ical.h>

#include <algorithm>

#include "platform/Text.h"

namespace nimbra::app {

namespace {

constexpr long long daySeconds = 86'400;

icaltimetype icalTime(const WallTime& t, bool allDay) {
    icaltimetype out = icaltime_null_time();
    out.year = t.year;
    out.month = t.month;
    out.day = t.day;
    if (allDay) {
        out.is_date = 1;
    } else {
        out.hour = t.hour;
        out.minute = t.minute;
        out.second = t.second;
    }
    return out;
}

WallTime wallTime(const icaltimetype& t) {
    WallTime out{t.year, t.month, t.day};
    if (!t.is_date) {
        out.hour = t.hour;
        out.minute = t.minute;
        out.second = t.second;
    }
    return out;
}

// Whether libical walks a rule correctly from a later point: its own skipping keeps whole
// days, weeks, months and years in step, but not hours, minutes or seconds.
bool startsLater(int frequency, long long count) {
    return count == 0 && (frequency == ICAL_DAILY_RECURRENCE || frequency == ICAL_WEEKLY_RECURRENCE ||
                          frequency == ICAL_MONTHLY_RECURRENCE || frequency == ICAL_YEARLY_RECURRENCE);
}

// A rule by the hour, minute or second without a count: its occurrences are the start's
// wall-clock time plus whole steps that its other parts then filter, so a walk may begin
// at any later whole step instead, as if the event started there.
bool restartsLater(int frequency, long long count) {
    return count == 0 && (frequency == ICAL_HOURLY_RECURRENCE || frequency == ICAL_MINUTELY_RECURRENCE ||
                          frequency == ICAL_SECONDLY_RECURRENCE);
}

// The rule libical reads from a text; none for a calendar other than the Gregorian one.
std::optional<icalrecurrencetype> parsed(const std::string& text) {
    icalrecurrencetype rule = icalrecurrencetype_from_string(text.c_str());
    if (rule.rscale) {
        icalmemory_free_buffer(rule.rscale);
        return std::nullopt;
    }
    return rule;
}

}  // namespace

void RepeatRule::Walk::Free::operator()(icalrecur_iterator_impl* iterator) const { icalrecur_iterator_free(iterator); }

RepeatRule::Walk::Walk(Walk&&) noexcept = default;
RepeatRule::Walk& RepeatRule::Walk::operator=(Walk&&) noexcept = default;
RepeatRule::Walk::~Walk() = default;

std::optional<WallTime> RepeatRule::Walk::next() {
    if (weeks_) return weeks_->next();
    const icaltimetype t = icalrecur_iterator_next(iterator_.get());
    if (icaltime_is_null_time(t)) return std::nullopt;
    return wallTime(t);
}

RepeatRule::RepeatRule(RepeatRule&&) noexcept = default;
RepeatRule& RepeatRule::operator=(RepeatRule&&) noexcept = default;
RepeatRule::~RepeatRule() = default;

std::optional<RepeatRule> RepeatRule::read(std::string_view text, const WallTime& start, bool allDay) {
    std::string value = text::trimmedWhitespaceAndNewlines(text);
    std::optional<std::string> until;
    bool counted = false;
    for (const std::string& part : text::split(text::uppercased(value), ";")) {
        if (part.starts_with("UNTIL=")) until = part.substr(6);
        counted = counted || part.starts_with("COUNT=");
    }
    // RFC 5545 allows only one of COUNT and UNTIL, and libical refuses a rule with both;
    // other readers end such a rule at whichever comes first, and so does this one: the
    // caller applies UNTIL.
    if (until && counted) {
        std::string kept;
        for (const std::string& part : text::split(value, ";"))
            if (!text::uppercased(part).starts_with("UNTIL=")) kept += (kept.empty() ? "" : ";") + part;
        value = kept;
    }
    const auto rule = parsed(value);
    if (!rule || rule->freq == ICAL_NO_RECURRENCE) return std::nullopt;
    auto weeks = WeekNumberRule::of(*rule, start, allDay);
    // libical checks the parts against each other and against the start when it begins a
    // walk; it refuses a rule by week numbers whose first occurrence it cannot find.
    if (!weeks && !Walk(icalrecur_iterator_new(*rule, icalTime(start, allDay))).iterator_) return std::nullopt;

    // The text is kept, not libical's reading of it, which takes some kilobytes.
    RepeatRule out;
    out.text_ = std::move(value);
    out.frequency_ = rule->freq;
    out.count_ = rule->count;
    out.interval_ = rule->interval;
    out.until_ = until;
    out.start_ = start;
    out.allDay_ = allDay;
    if (weeks) out.weeks_ = std::make_shared<const WeekNumberRule>(std::move(*weeks));
    return out;
}

std::optional<long long> RepeatRule::count() const {
    if (count_ == 0) return std::nullopt;
    return count_;
}

WallTime RepeatRule::beginning(const WallTime& from) const {
    if (from.seconds() <= start_.seconds()) return start_;
    if (startsLater(frequency_, count_)) return from;
    if (restartsLater(frequency_, count_)) {
        const long long step = stepSeconds();
        return WallTime::fromSeconds(start_.seconds() + (from.seconds() - start_.seconds()) / step * step);
    }
    return start_;
}

std::optional<RepeatRule::Walk> RepeatRule::walk(const WallTime& from, const WallTime& last) const {
    if (weeks_) return Walk(WeekNumberRule::walk(weeks_, beginning(from), last));
    auto bounded = parsed(text_);
    if (!bounded) return std::nullopt;
    // The bound stands in for UNTIL, which the caller applies: libical stops its search
    // there even when no date satisfies the rule.
    bounded->until = icalTime(last, allDay_);
    const WallTime begin = beginning(from);
    const bool restarted = restartsLater(frequency_, count_);
    Walk walk(icalrecur_iterator_new(*bounded, icalTime(restarted ? begin : start_, allDay_)));
    if (!walk.iterator_) return std::nullopt;
    if (!restarted && !(begin == start_) && !icalrecur_iterator_set_start(walk.iterator_.get(), icalTime(begin, allDay_)))
        return std::nullopt;
    return walk;
}

long long RepeatRule::stepSeconds() const {
    long long base = 366 * daySeconds;
    switch (frequency_) {
        case ICAL_SECONDLY_RECURRENCE: base = 1; break;
        case ICAL_MINUTELY_RECURRENCE: base = 60; break;
        case ICAL_HOURLY_RECURRENCE: base = 3600; break;
        case ICAL_DAILY_RECURRENCE: base = daySeconds; break;
        case ICAL_WEEKLY_RECURRENCE: base = 7 * daySeconds; break;
        case ICAL_MONTHLY_RECURRENCE: base = 31 * daySeconds; break;
        default: break;
    }
    return base * std::max<long long>(1, interval_);
}

}  // namespace nimbra::app
