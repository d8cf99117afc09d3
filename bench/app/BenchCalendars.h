#pragma once
// A busy set of calendars for the app benchmark: several iCalendar files in one folder,
// each with hundreds of single events over four years and dozens of repeating ones (daily,
// weekly on chosen days, monthly, yearly; with counts, end dates and left-out days) that
// began years ago.
#include <filesystem>

namespace nimbra::bench {

// Writes the calendar files into `folder` (made when missing) around the month of `now`
// (seconds since 1970); returns the number of events written.
int writeBusyCalendars(const std::filesystem::path& folder, double now);

}  // namespace nimbra::bench
