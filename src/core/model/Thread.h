#pragma once
// One conversation as the thread lists show it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mime/Address.h"
#include "model/Hashing.h"
#include "model/Message.h"
#include "model/Triage.h"
#include "platform/Date.h"

namespace nimbra {

struct ThreadSummary {
    std::string accountID;
    std::string threadKey;
    std::string subject;  // of the newest message
    Address from;
    std::vector<Address> to;
    std::string snippet;
    Date date;  // the time the thread sorts by
    std::int64_t messageCount = 0;
    std::int64_t unreadCount = 0;
    bool flagged = false;
    bool hasAttachments = false;
    MailCategory category = MailCategory::people;
    std::optional<Date> snoozedUntil;
    std::optional<Triage> triage;

    // Per-thread state in the application is keyed by this; nothing is escaped.
    std::string id() const { return accountID + "|" + threadKey; }

    friend bool operator==(const ThreadSummary&, const ThreadSummary&) = default;
};

}  // namespace nimbra

template <>
struct std::hash<nimbra::ThreadSummary> {
    std::size_t operator()(const nimbra::ThreadSummary& t) const noexcept {
        using nimbra::hashing::hashAll;
        std::size_t h = hashAll(t.accountID, t.threadKey, t.subject, t.from, t.to, t.snippet, t.date);
        nimbra::hashing::combine(h, hashAll(t.messageCount, t.unreadCount, t.flagged, t.hasAttachments,
                                            t.category, t.snoozedUntil, t.triage));
        return h;
    }
};
