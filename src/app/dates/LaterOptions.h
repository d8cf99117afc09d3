#pragma once
// The fixed choices for putting a thread away until later, for sending a message later
// and for a reminder when a sent message gets no reply. Menus list them in this order.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "dates/LocalCalendar.h"
#include "model/RawValue.h"
#include "platform/Date.h"

namespace nimbra::app {

enum class SnoozeOption { laterToday, tomorrow, weekend, nextWeek };
enum class SendLaterOption { inAnHour, thisEvening, tomorrow, monday };
enum class ReminderOption { day = 1, threeDays = 3, week = 7 };

inline constexpr std::array<SnoozeOption, 4> allSnoozeOptions{
    SnoozeOption::laterToday, SnoozeOption::tomorrow, SnoozeOption::weekend, SnoozeOption::nextWeek};
inline constexpr std::array<SendLaterOption, 4> allSendLaterOptions{
    SendLaterOption::inAnHour, SendLaterOption::thisEvening, SendLaterOption::tomorrow, SendLaterOption::monday};
inline constexpr std::array<ReminderOption, 3> allReminderOptions{
    ReminderOption::day, ReminderOption::threeDays, ReminderOption::week};

// Raw values are the menu titles ("Later today", "In 1 hour", …).
std::string rawValue(SnoozeOption option);
std::string rawValue(SendLaterOption option);
// The number of days after sending at which the reminder falls due.
int rawValue(ReminderOption option);
std::optional<ReminderOption> reminderOption(int days);
std::string label(ReminderOption option);  // "1 day", "3 days", "1 week"

// The wake time of a snooze choice counted from `from`.
Date date(SnoozeOption option, Date from, const LocalCalendar& calendar);
// The send time of a choice, or nothing when the choice does not apply at `from`
// ("This evening" from 17:30 on, "Monday morning" on a Sunday).
std::optional<Date> date(SendLaterOption option, Date from, const LocalCalendar& calendar);

}  // namespace nimbra::app

namespace nimbra {
template <>
std::optional<app::SnoozeOption> fromRawValue<app::SnoozeOption>(std::string_view raw);
template <>
std::optional<app::SendLaterOption> fromRawValue<app::SendLaterOption>(std::string_view raw);
}  // namespace nimbra
