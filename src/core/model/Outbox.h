#pragma once
// Work waiting to happen: scheduled sends, follow-up reminders and the progress of the
// older-mail download.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mime/Address.h"
#include "platform/Date.h"

namespace nimbra {

// One outbox entry as lists show it; the message itself is stored apart, as the JSON
// form of OutgoingMessage.
struct ScheduledMessage {
    std::string id;
    std::string accountID;
    Date sendAt;
    std::string subject;
    std::vector<Address> to;
    std::int64_t remindDays = 0;  // a follow-up reminder is made only when above 0
    std::optional<std::string> error;  // why the last attempt failed; held for the user, not tried again
    // Why the last attempt at or after its time did not go out while it is tried again
    // (the server could not be reached, say); none before the first attempt.
    std::optional<std::string> retrying;

    friend bool operator==(const ScheduledMessage&, const ScheduledMessage&) = default;
};

// A reminder to chase a sent message that got no answer.
struct FollowUp {
    std::string id;
    std::string accountID;
    std::string messageID;  // of the sent message
    std::string subject;
    std::vector<Address> to;
    Date sent;
    Date due;
    bool notified = false;

    // A reminder due exactly now is due.
    bool isDue(Date now = Date::now()) const { return due <= now; }

    friend bool operator==(const FollowUp&, const FollowUp&) = default;
};

struct BackfillProgress {
    std::int64_t downloaded = 0;
    std::int64_t total = 0;

    // Not clamped: more downloaded than expected gives a fraction above 1.
    double fraction() const {
        return total == 0 ? 1.0 : static_cast<double>(downloaded) / static_cast<double>(total);
    }

    friend bool operator==(const BackfillProgress&, const BackfillProgress&) = default;
};

}  // namespace nimbra
