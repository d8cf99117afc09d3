#pragma once
// The rows the palette shows for its mode and query: the snooze choices, or the commands
// matching the query followed by the mail search, the conversations found and the question
// to the assistant.
#include <optional>
#include <string>
#include <vector>

#include "model/Thread.h"
#include "palette/PaletteItem.h"

namespace nimbra::app {

class AppModel;

// The most conversations the palette lists, and the most it asks the store for.
inline constexpr std::size_t paletteThreadRows = 7;
inline constexpr std::int64_t paletteSearchLimit = 12;
// The pause after the last keystroke before the mail search runs, in seconds.
inline constexpr double paletteSearchPause = 0.09;

// A query ending in "?" or of five words or more is put to the assistant first.
bool isQuestion(const std::string& query);

// The snooze choices with their wake times, and the way back to the inbox for a snoozed
// selection, filtered by the query.
std::vector<PaletteItem> snoozeRows(AppModel& model, const std::string& query);

// The rows of the commands mode for the query and the conversations the search found.
std::vector<PaletteItem> commandRows(AppModel& model, const std::string& query,
                                     const std::vector<ThreadSummary>& matches);

// The text the mail search runs on, or none when the query is too short to search.
std::optional<std::string> searchText(const std::string& query);

// The found conversations the list shows: those of the filtered account, or all.
std::vector<ThreadSummary> inAccount(std::vector<ThreadSummary> threads, const std::optional<std::string>& accountID);

}  // namespace nimbra::app
