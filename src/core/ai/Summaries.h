#pragma once
// The prompts of the streamed summary and translation.
#include <optional>
#include <string>

#include "model/Account.h"

namespace nimbra {

std::string summaryPrompt(const std::optional<Account>& account);
std::string translationPrompt(const std::string& language);

}  // namespace nimbra
