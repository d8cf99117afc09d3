#pragma once
// Correspondents aggregated over the stored messages.
#include <cstdint>
#include <string>

#include "mime/Address.h"
#include "model/Hashing.h"
#include "platform/Date.h"

namespace nimbra {

// Lower-cased email of an address: the identity of a contact or a sender.
std::string addressIdentity(const Address& address);

struct Contact {
    Address address;
    std::int64_t received = 0;  // stored messages from this address
    Date lastHeard;

    std::string id() const { return addressIdentity(address); }

    friend bool operator==(const Contact&, const Contact&) = default;
};

// One sender's share of the inbox, for the clean-up section.
struct SenderStat {
    Address address;
    std::int64_t count = 0;
    std::int64_t unread = 0;
    Date latest;
    bool canUnsubscribe = false;  // some message carries a List-Unsubscribe value
    bool automated = false;       // every message is in the updates category

    std::string id() const { return addressIdentity(address); }

    friend bool operator==(const SenderStat&, const SenderStat&) = default;
};

}  // namespace nimbra

template <>
struct std::hash<nimbra::Contact> {
    std::size_t operator()(const nimbra::Contact& c) const noexcept {
        return nimbra::hashing::hashAll(c.address, c.received, c.lastHeard);
    }
};

template <>
struct std::hash<nimbra::SenderStat> {
    std::size_t operator()(const nimbra::SenderStat& s) const noexcept {
        return nimbra::hashing::hashAll(s.address, s.count, s.unread, s.latest, s.canUnsubscribe,
                                        s.automated);
    }
};
