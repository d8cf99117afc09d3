#pragma once
// A dated event the AI found in a conversation (a bill, a delivery, a meeting…), and the
// same event tied to its thread for the calendar and the brief.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "model/Hashing.h"
#include "model/RawValue.h"
#include "platform/Date.h"

namespace nimbra {

struct MailEvent {
    enum class Kind { bill, delivery, travel, meeting, deadline, renewal };

    static constexpr std::array<Kind, 6> allKinds{Kind::bill,    Kind::delivery, Kind::travel,
                                                  Kind::meeting, Kind::deadline, Kind::renewal};

    Kind kind = Kind::deadline;
    Date date;  // without a time of day: 09:00 local time of that day
    bool hasTime = false;
    std::string title;
    std::string amount;  // with its currency as written; empty when none

    struct ParsedDate {
        Date date;
        bool hasTime = false;
        friend bool operator==(const ParsedDate&, const ParsedDate&) = default;
    };

    // Reads "YYYY-MM-DD" or "YYYY-MM-DDTHH:MM" (a space may stand for the T) as local time
    // in the given time zone (an ICU/Olson id; empty means the machine's current zone).
    // Gives nothing for text it cannot read; a time it cannot read becomes 09:00.
    static std::optional<ParsedDate> parseDate(std::string_view text, std::string_view timeZoneID = {});

    friend bool operator==(const MailEvent&, const MailEvent&) = default;
};

std::string rawValue(MailEvent::Kind k);
std::string title(MailEvent::Kind k);  // "Payment due", "Delivery", …
template <>
std::optional<MailEvent::Kind> fromRawValue<MailEvent::Kind>(std::string_view raw);

// An event together with the thread it came from.
struct UpcomingItem {
    std::string accountID;
    std::string threadKey;
    MailEvent event;

    // The same text as the ThreadSummary id of its thread.
    std::string id() const { return accountID + "|" + threadKey; }

    friend bool operator==(const UpcomingItem&, const UpcomingItem&) = default;
};

}  // namespace nimbra

template <>
struct std::hash<nimbra::MailEvent> {
    std::size_t operator()(const nimbra::MailEvent& e) const noexcept {
        return nimbra::hashing::hashAll(e.kind, e.date, e.hasTime, e.title, e.amount);
    }
};

template <>
struct std::hash<nimbra::UpcomingItem> {
    std::size_t operator()(const nimbra::UpcomingItem& u) const noexcept {
        return nimbra::hashing::hashAll(u.accountID, u.threadKey, u.event);
    }
};
