/*
 * Builds a filter from a UID list, a UID range or a sequence range, then judges fetched records
 * one by one. Admitted keys are remembered, so a scope has state and the same record gets a
 * different answer the second time.
 */
#include "imap/FetchScope.h"

#include <algorithm>
#include <limits>

namespace nimbra {

FetchScope FetchScope::uids(std::vector<std::uint32_t> uids, Item item) {
    FetchScope scope(item, true);
    // admit() looks UIDs up by binary search, which needs them sorted.
    std::sort(uids.begin(), uids.end());
    uids.erase(std::unique(uids.begin(), uids.end()), uids.end());
    scope.uids_ = std::move(uids);
    return scope;
}

FetchScope FetchScope::uidRange(UIDSpan range, Item item) {
    FetchScope scope(item, true);
    scope.range_ = {range.lower, range.upper};
    return scope;
}

FetchScope FetchScope::sequences(std::int64_t first, std::optional<std::int64_t> last, Item item) {
    FetchScope scope(item, false);
    scope.range_ = {first, last.value_or(std::numeric_limits<std::int64_t>::max())};
    return scope;
}

bool FetchScope::admit(const IMAPFetched& record, std::optional<std::int64_t> exists) {
    switch (item_) {
        case Item::uid:
            if (record.uid == 0) return false;
            break;
        case Item::header:
            if (!record.header) return false;
            break;
        case Item::body:
            if (!record.body || record.uid == 0) return false;
            break;
    }
    const std::int64_t key = byUID_ ? std::int64_t{record.uid} : record.sequence;
    if (range_) {
        // The sequence number is checked for UID ranges too: with 10 messages reported, record 11
        // is refused whatever its UID.
        if (record.sequence < 1 || (exists && record.sequence > *exists)) return false;
        if (key < range_->first || key > range_->second) return false;
    } else if (!std::binary_search(uids_.begin(), uids_.end(), record.uid)) {
        return false;
    }
    // The key is stored last, so a refused record does not use it up and a later, complete one can
    // still pass.
    return seen_.insert(key).second;
}

}  // namespace nimbra
