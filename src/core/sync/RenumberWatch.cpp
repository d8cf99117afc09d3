/*
 * Counts each folder's renumberings in a map entry that steady() erases, so a folder without an
 * entry is steady and its count starts from zero.
 */
#include "sync/RenumberWatch.h"

namespace nimbra {

void RenumberWatch::steady(std::int64_t folderID) { folders_.erase(folderID); }

void RenumberWatch::renumbered(std::int64_t folderID, Date now) {
    Entry& entry = folders_[folderID];
    ++entry.changes;
    if (entry.changes < changesInARow) return;
    entry.unstable = true;
    // The third change sets this time, and each further one moves it on to an hour after itself.
    entry.lookAgain = now.adding(lookAgainAfter);
}

// The count is kept, so after three changes a fourth marks the folder unstable again at once.
void RenumberWatch::heldStill(std::int64_t folderID) {
    if (auto it = folders_.find(folderID); it != folders_.end()) it->second.unstable = false;
}

bool RenumberWatch::unstable(std::int64_t folderID) const {
    const auto it = folders_.find(folderID);
    return it != folders_.end() && it->second.unstable;
}

bool RenumberWatch::leftAlone(std::int64_t folderID, Date now) const {
    const auto it = folders_.find(folderID);
    return it != folders_.end() && it->second.unstable && now.secondsSince1970 < it->second.lookAgain.secondsSince1970;
}

std::vector<std::int64_t> RenumberWatch::unstableFolders() const {
    std::vector<std::int64_t> out;
    for (const auto& [id, entry] : folders_)
        if (entry.unstable) out.push_back(id);
    return out;
}

}  // namespace nimbra
