#pragma once
// A calendar invitation the user has answered, kept for the calendar section.
#include <optional>
#include <string>

#include "model/Hashing.h"
#include "platform/Date.h"

namespace nimbra {

struct AnsweredInvite {
    std::string uid;  // the invitation's calendar UID
    std::string accountID;
    std::string threadKey;
    std::string title;
    Date start;
    std::optional<Date> end;
    bool allDay = false;
    std::string location;  // empty when not given
    std::string status;    // the answer given: "ACCEPTED", "TENTATIVE" or "DECLINED"

    std::string id() const { return accountID + "|" + uid; }

    friend bool operator==(const AnsweredInvite&, const AnsweredInvite&) = default;
};

}  // namespace nimbra

template <>
struct std::hash<nimbra::AnsweredInvite> {
    std::size_t operator()(const nimbra::AnsweredInvite& i) const noexcept {
        return nimbra::hashing::hashAll(i.uid, i.accountID, i.threadKey, i.title, i.start, i.end,
                                        i.allDay, i.location, i.status);
    }
};
