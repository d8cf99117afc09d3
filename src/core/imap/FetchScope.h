#pragma once
// Which messages a FETCH asked for, and which records of its reply answer it. A server may
// add records for messages nobody asked for, or repeat one without end; only the first
// record of each message asked for is taken, so what a command keeps is bounded by what it
// asked, and a row is never made of a message nobody asked about.
#include <cstdint>
#include <optional>
#include <unordered_set>
#include <vector>

#include "imap/IMAPRecords.h"

namespace nimbra {

class FetchScope {
public:
    // What a record must carry to answer: a UID (flags are optional), a header or a body.
    enum class Item { uid, header, body };

    // Exactly these UIDs.
    static FetchScope uids(std::vector<std::uint32_t> uids, Item item);
    // The UIDs of a range ("n:*" asks up to the largest).
    static FetchScope uidRange(UIDSpan range, Item item);
    // Sequence numbers from `first` to `last`, or to the end of the mailbox without one.
    static FetchScope sequences(std::int64_t first, std::optional<std::int64_t> last, Item item);

    // True for the first record that answers a message asked for. `exists` is the selected
    // mailbox's size as the server last reported it: a range never reaches past it, so its
    // records number at most the messages the server said it has.
    bool admit(const IMAPFetched& record, std::optional<std::int64_t> exists);

private:
    FetchScope(Item item, bool byUID) : item_(item), byUID_(byUID) {}

    Item item_;
    bool byUID_;
    std::vector<std::uint32_t> uids_;  // sorted; used when `range_` is none
    std::optional<std::pair<std::int64_t, std::int64_t>> range_;
    std::unordered_set<std::int64_t> seen_;
};

}  // namespace nimbra
