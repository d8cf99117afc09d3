#pragma once
// The names under which the core tells the application that something changed, and the
// user-info keys they carry. Posted on NotificationCenter::defaultCenter().
#include <string_view>

namespace nimbra {

// Local mail state changed. No object, no user info.
inline constexpr std::string_view nimbraStoreChanged = "NimbraStoreChanged";
// An account's sync state changed. Object: the account id.
inline constexpr std::string_view nimbraSyncStatusChanged = "NimbraSyncStatusChanged";
// New mail arrived in an account's inbox. Object: the account id; user info
// notificationKeyMessages: std::vector<MessageSummary>, never empty.
inline constexpr std::string_view nimbraNewMail = "NimbraNewMail";
// Scheduled messages or follow-up reminders changed. No object; user info empty, or one of
// notificationKeySent / notificationKeyFailed holding the ScheduledMessage.
inline constexpr std::string_view nimbraOutboxChanged = "NimbraOutboxChanged";
// An account's progress in downloading older mail changed. Object: the account id.
inline constexpr std::string_view nimbraSyncProgressChanged = "NimbraSyncProgressChanged";

// A change queued for the server (a move, a flag, a Sent copy) was given up; the messages
// show as they are on the server again. Object: the account id; user info
// notificationKeyError: std::string, the sentence for the user.
inline constexpr std::string_view nimbraOperationFailed = "NimbraOperationFailed";

inline constexpr std::string_view notificationKeyMessages = "messages";
inline constexpr std::string_view notificationKeySent = "sent";
inline constexpr std::string_view notificationKeyFailed = "failed";
inline constexpr std::string_view notificationKeyError = "error";

}  // namespace nimbra
