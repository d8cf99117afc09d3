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
// The most a quick reply holds, in bytes: one or two sentences take far less.
inline constexpr std::size_t quickReplyMaxBytes = 1000;
// The replies of an answer's text: trimmed, empty ones dropped, at most three, each
// longer one cut after its last word within quickReplyMaxBytes and ended with "…".
// Throws json::DecodeError for text that is not JSON and AIError::badResponse for a
// wrong shape.
std::vector<std::string> readQuickReplies(std::string_view text);

}  // namespace nimbra
