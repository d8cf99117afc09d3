#pragma once
// A repeat rule (an iCalendar RRULE) as libical reads and follows it, but for a yearly rule
// by week numbers, which libical follows wrongly (see WeekNumberRule). Rules are walked in
// the wall-clock time of their event; the caller turns each wall-clock time into an
// instant in the event's zone, so daylight-saving changes keep the time of day.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "calendar/ICalendarZones.h"
#include "platform/WeekNumberRule.h"

struct icalrecur_iterator_impl;

namespace nimbra::app {

// A date and time of day as a calendar writes it, without a zone.
using WallTime = ICalendar::WallTime;

class RepeatRule {
public:
    // The rule of an event starting at `start` (a date when `allDay`); none when libical
    // does not accept it for that start. A rule with both COUNT and UNTIL, which RFC 5545
    // forbids, ends at whichever comes first, as other readers end it.
    static std::optional<RepeatRule> read(std::string_view text, const WallTime& start, bool allDay);

    RepeatRule(RepeatRule&&) noexcept;
    RepeatRule& operator=(RepeatRule&&) noexcept;
    ~RepeatRule();

    // The COUNT of the rule, when it has one.
    std::optional<long long> count() const;
    // The UNTIL value exactly as the rule writes it, when it has one: the caller reads it
    // in the event's zone (libical would compare it with zone-less wall-clock times).
    const std::optional<std::string>& until() const { return until_; }

    // One walk over the rule's occurrences, in order.
    class Walk {
    public:
        Walk(Walk&&) noexcept;
        Walk& operator=(Walk&&) noexcept;
        ~Walk();
        // The next occurrence, none when the rule or the walk's bound is reached.
        std::optional<WallTime> next();

    private:
        friend class RepeatRule;
        struct Free {
            void operator()(icalrecur_iterator_impl* iterator) const;
        };
        explicit Walk(icalrecur_iterator_impl* iterator) : iterator_(iterator) {}
        explicit Walk(WeekNumberRule::Walk weeks) : weeks_(std::move(weeks)) {}
        std::unique_ptr<icalrecur_iterator_impl, Free> iterator_;
        std::optional<WeekNumberRule::Walk> weeks_;  // walks a rule by week numbers instead
    };

    // Where a walk asked to begin at `from` begins: there when the rule can skip its
    // earlier steps; for a rule by the hour, minute or second, at its last whole step
    // before `from` (libical keeps such steps in step only from the start it is given);
    // else at the event's start (a rule with a COUNT counts from there).
    WallTime beginning(const WallTime& from) const;
    // The occurrences from beginning(from) up to `last` (inclusive). Every internal step
    // of the walk lies in that span, so a rule that no date satisfies costs no more.
    std::optional<Walk> walk(const WallTime& from, const WallTime& last) const;

    // The length of one step of the rule, its frequency times its INTERVAL, in seconds (a
    // month counts 31 days, a year 366): what the span of a walk costs in steps.
    long long stepSeconds() const;

private:
    RepeatRule() = default;
    std::string text_;  // as libical reads it
    int frequency_ = 0;
    long long count_ = 0;
    int interval_ = 1;
    WallTime start_;
    bool allDay_ = false;
    std::optional<std::string> until_;
    std::shared_ptr<const WeekNumberRule> weeks_;  // a yearly rule by week numbers, followed here
};

}  // namespace nimbra::app
