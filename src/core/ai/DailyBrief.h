#pragma once
// The pieces of the daily brief that do not touch the network: its prompt, the lines of
// its notes, and the conversations an answer cites.
#include <string>
#include <vector>

#include "ai/AIRecords.h"
#include "model/Event.h"
#include "model/Outbox.h"
#include "model/Thread.h"

namespace nimbra {

inline constexpr std::string_view emptyBriefAnswer = "Nothing new since yesterday, and nothing is waiting on you.";

std::string briefPrompt(const std::string& name, Date now);
std::string briefThreadLine(const ThreadSummary& thread, std::size_t handle);
std::string briefItemLine(const UpcomingItem& item);
std::string briefReminderLine(const FollowUp& reminder);

// The handles whose "[#n]" occurs in the answer, in handle order, each once.
std::vector<AskSource> citedSources(const std::string& answer, const std::vector<ThreadSummary>& handles);

}  // namespace nimbra
