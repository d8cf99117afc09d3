#include "platform/RepeatRule.h"

#include <libical/ical.h>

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

// Whether libical walks this rule correctly from a later point: its own skipping keeps
// whole days, weeks, months and years in step, but not hours, minutes or seconds.
bool startsLater(const icalrecurrencetype& rule) {
    return rule.count == 0 && (rule.freq == ICAL_DAILY_RECURRENCE || rule.freq == ICAL_WEEKLY_RECURRENCE ||
                                rule.freq == ICAL_MONTHLY_RECURRENCE || rule.freq == ICAL_YEARLY_RECURRENCE);
}

}  // namespace

void RepeatRule::Walk::Free::operator()(icalrecur_iterator_impl* iterator) const { icalrecur_iterator_free(iterator); }

RepeatRule::Walk::Walk(Walk&&) noexcept = default;
RepeatRule::Walk& RepeatRule::Walk::operator=(Walk&&) noexcept = default;
RepeatRule::Walk::~Walk() = default;

std::optional<WallTime> RepeatRule::Walk::next() {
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
    auto rule = std::make_unique<icalrecurrencetype>(icalrecurrencetype_from_string(value.c_str()));
    if (rule->rscale) {
        // Calendars other than the Gregorian one are not followed.
        icalmemory_free_buffer(rule->rscale);
        return std::nullopt;
    }
    if (rule->freq == ICAL_NO_RECURRENCE) return std::nullopt;
    // libical checks the parts against each other and against the start when it begins a walk.
    if (!Walk(icalrecur_iterator_new(*rule, icalTime(start, allDay))).iterator_) return std::nullopt;

    RepeatRule out;
    out.until_ = until;
    out.rule_ = std::move(rule);
    out.start_ = start;
    out.allDay_ = allDay;
    return out;
}

std::optional<long long> RepeatRule::count() const {
    if (rule_->count == 0) return std::nullopt;
    return rule_->count;
}

WallTime RepeatRule::beginning(const WallTime& from) const {
    return startsLater(*rule_) && from.seconds() > start_.seconds() ? from : start_;
}

std::optional<RepeatRule::Walk> RepeatRule::walk(const WallTime& from, const WallTime& last) const {
    icalrecurrencetype bounded = *rule_;
    // The bound stands in for UNTIL, which the caller applies: libical stops its search
    // there even when no date satisfies the rule.
    bounded.until = icalTime(last, allDay_);
    Walk walk(icalrecur_iterator_new(bounded, icalTime(start_, allDay_)));
    if (!walk.iterator_) return std::nullopt;
    const WallTime begin = beginning(from);
    if (!(begin == start_) && !icalrecur_iterator_set_start(walk.iterator_.get(), icalTime(begin, allDay_)))
        return std::nullopt;
    return walk;
}

long long RepeatRule::stepSeconds() const {
    switch (rule_->freq) {
        case ICAL_SECONDLY_RECURRENCE: return 1;
        case ICAL_MINUTELY_RECURRENCE: return 60;
        case ICAL_HOURLY_RECURRENCE: return 3600;
        case ICAL_DAILY_RECURRENCE: return daySeconds;
        case ICAL_WEEKLY_RECURRENCE: return 7 * daySeconds;
        case ICAL_MONTHLY_RECURRENCE: return 31 * daySeconds;
        default: return 366 * daySeconds;
    }
}

}  // namespace nimbra::app
