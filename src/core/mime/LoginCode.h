#pragma once
// Finds the one-time sign-in or verification code in a message so it can be offered
// to the user without opening the message.
#include <optional>
#include <string>
#include <string_view>

namespace nimbra::LoginCode {

// The code as a string of digits, or none when the subject and the first 600 characters
// of the text hold no code near a sign-in keyword.
std::optional<std::string> find(std::string_view subject, std::string_view text);

}  // namespace nimbra::LoginCode
