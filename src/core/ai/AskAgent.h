#pragma once
// The Ask agent's system prompt and its opening messages.
#include <string>
#include <vector>

#include "ai/AIRecords.h"
#include "model/Account.h"
#include "platform/Json.h"

namespace nimbra {

std::string askSystemPrompt(const std::vector<Account>& accounts, Date now);
// The last six earlier turns as question and answer, then the new question.
json::Json askOpeningMessages(const std::vector<AskTurn>& history, const std::string& question);

}  // namespace nimbra
