#pragma once
// Drafting in the user's voice and subject suggestions: prompts and the subject cleaner.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/Account.h"

namespace nimbra {

std::string draftPrompt(const std::optional<Account>& account, const std::vector<std::string>& voiceSamples);
// The user message: the conversation (none for a new message), the draft to revise and
// the instruction.
std::string draftUserMessage(const std::optional<std::string>& conversation, const std::string& current,
                             const std::string& instruction);
std::string subjectPrompt();
// A model's subject line without a "Subject:" label, quotes or a closing full stop.
std::string cleanSubjectLine(std::string_view text);

}  // namespace nimbra
