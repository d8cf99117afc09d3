/*
 * Decides from plain values which folders a cycle visits, in which order, and how long the loop
 * then sleeps. The folder choice first settles whether plain folders always take part, then
 * filters, sorts by rank and moves the watched ones to the front. Nothing is kept between calls:
 * the caller passes in the time, the watched folders and the failure count.
 */
#include "sync/SyncRules.h"

#include <algorithm>
#include <cmath>

namespace nimbra::syncrules {

std::int64_t flagWindow(FolderRole role) {
    switch (role) {
        case FolderRole::inbox: return 1000;
        case FolderRole::sent: return 400;
        case FolderRole::drafts: return 200;
        case FolderRole::archive: return 400;
        case FolderRole::all: return 400;
        case FolderRole::trash: return 100;
        case FolderRole::junk: return 100;
        case FolderRole::other: return 400;
    }
    return 400;
}

int cycleRank(FolderRole role) {
    static constexpr FolderRole order[] = {FolderRole::sent,  FolderRole::drafts, FolderRole::archive, FolderRole::all,
                                           FolderRole::other, FolderRole::junk,   FolderRole::trash};
    for (int i = 0; i < 7; ++i)
        if (order[i] == role) return i;
    // The inbox is not in the table and ranks last; foldersForCycle drops it before sorting.
    return 7;
}

bool syncsPlainFolders(const std::vector<Folder>& folders, Provider provider) {
    const bool hasAll = std::any_of(folders.begin(), folders.end(), [](const Folder& f) { return f.role == FolderRole::all; });
    return provider != Provider::gmail && !hasAll;
}

std::vector<Folder> foldersForCycle(const std::vector<Folder>& folders, Provider provider,
                                    const std::map<std::int64_t, Date>& watched, Date now) {
    const bool plainFoldersAlways = syncsPlainFolders(folders, provider);
    std::vector<Folder> kept;
    for (const Folder& f : folders) {
        if (f.role == FolderRole::inbox) continue;
        bool keep = f.role != FolderRole::other || plainFoldersAlways;
        if (!keep) {
            auto it = watched.find(f.id);
            keep = it != watched.end() && now.timeIntervalSince(it->second) < watchedWindow;
        }
        if (keep) kept.push_back(f);
    }
    std::stable_sort(kept.begin(), kept.end(),
                     [](const Folder& a, const Folder& b) { return cycleRank(a.role) < cycleRank(b.role); });
    // Must follow the sort, and both are stable, so rank order holds within each group: sent,
    // drafts and a watched trash become trash, sent, drafts. The age of the watch does not count
    // here.
    std::stable_partition(kept.begin(), kept.end(), [&](const Folder& f) { return watched.count(f.id) > 0; });
    return kept;
}

double loopSleep(const SyncState& state, bool pushActive, std::optional<double> nextOpDelay, int failedCycles) {
    if (state.kind != SyncState::Kind::idle) {
        // One failure gives 30 s, then 60, 120 and 240; the fifth would give 480 and is cut to
        // 300. The clamp keeps a count of 0 at 30 s.
        const int doublings = std::clamp(failedCycles - 1, 0, 16);
        return std::min(longestFailingSleep, sleepWhenFailing * std::pow(2.0, doublings));
    }
    const double interval = pushActive ? sleepWithPush : sleepWhenIdle;
    // An operation due in 10 s gives 10.05 s, so the loop wakes just after it is due; an overdue
    // one gives 0.05 s.
    if (nextOpDelay && *nextOpDelay + dueMargin < interval) return std::max(0.0, *nextOpDelay) + dueMargin;
    return interval;
}

std::optional<int> olderMailRank(FolderRole role, bool plainFolders) {
    switch (role) {
        case FolderRole::inbox: return 0;
        case FolderRole::sent: return 1;
        case FolderRole::archive: return 2;
        case FolderRole::all: return 3;
        case FolderRole::drafts: return 4;
        case FolderRole::other: return plainFolders ? std::optional<int>(5) : std::nullopt;
        case FolderRole::trash:
        case FolderRole::junk: return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace nimbra::syncrules
