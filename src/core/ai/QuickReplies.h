#pragma once
// Quick replies: the prompt, the structured-output schema and the reading of the answer.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/Account.h"
#include "platform/Json.h"

namespace nimbra {

std::string quickRepliesPrompt(const std::optional<Account>& account);
json::Json quickRepliesSchema();
// The replies of an answer's text: trimmed, empty ones dropped, at most three. Throws
// json::DecodeError for text that is not JSON and AIError::badResponse for a wrong shape.
std::vector<std::string> readQuickReplies(std::string_view text);

}  // namespace nimbra
