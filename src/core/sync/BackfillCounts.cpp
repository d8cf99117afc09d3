/*
 * Keeps both sums equal to what counts_ holds by applying each change to the map and the sums
 * together.
 */
#include "sync/BackfillCounts.h"

#include <set>

namespace nimbra {

void BackfillCounts::set(std::int64_t folderID, BackfillCount count) {
    // Takes the old count out of the sums first: replacing a total of 10 with 12 adds 2, not 12.
    erase(folderID);
    counts_[folderID] = count;
    total_ += count.total;
    remaining_ += count.remaining;
}

void BackfillCounts::erase(std::int64_t folderID) {
    const auto found = counts_.find(folderID);
    if (found == counts_.end()) return;
    total_ -= found->second.total;
    remaining_ -= found->second.remaining;
    counts_.erase(found);
}

void BackfillCounts::keepOnly(const std::vector<Folder>& folders) {
    std::set<std::int64_t> listed;
    for (const Folder& f : folders) listed.insert(f.id);
    for (auto it = counts_.begin(); it != counts_.end();) {
        if (listed.count(it->first)) {
            ++it;
            continue;
        }
        total_ -= it->second.total;
        remaining_ -= it->second.remaining;
        // Erasing invalidates the iterator, so the loop goes on from the one returned.
        it = counts_.erase(it);
    }
}

}  // namespace nimbra
