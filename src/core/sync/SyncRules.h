#pragma once
// The sync loop's fixed rules, as pure functions: which folders a cycle visits and in
// which order, how many of a folder's newest flags each pass compares, and how long the
// loop sleeps.
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "model/Account.h"
#include "model/Folder.h"
#include "platform/Date.h"
#include "sync/SyncState.h"

namespace nimbra::syncrules {

inline constexpr double slowCycleDelay = 0.5;
inline constexpr double sleepWhenFailing = 30;
inline constexpr double longestFailingSleep = 300;
inline constexpr double sleepWhenIdle = 60;
inline constexpr double sleepWithPush = 300;
inline constexpr double dueMargin = 0.05;
inline constexpr double folderListAge = 600;
inline constexpr double watchedWindow = 1800;
inline constexpr double fullCheckAge = 10800;
inline constexpr std::int64_t inboxBodyBudget = 40;
inline constexpr std::int64_t recentBodyBudget = 300;
// Bodies are downloaded ahead of need in pages of this many messages, and never for a
// message above the size limit (that one waits until it is opened).
inline constexpr std::int64_t bodyPageSize = 20;
inline constexpr std::int64_t bodySizeLimit = 4'000'000;

// Flags of this many of the newest messages are compared on each pass of a folder.
std::int64_t flagWindow(FolderRole role);

// Position of a role among the folders a cycle syncs after the inbox.
int cycleRank(FolderRole role);

// The folders a cycle syncs after the inbox, in order: every role folder; plain folders
// only when the account has no all-mail folder and is not Gmail, or while the user looks
// at them; folders the user opened this session first.
std::vector<Folder> foldersForCycle(const std::vector<Folder>& folders, Provider provider,
                                    const std::map<std::int64_t, Date>& watched, Date now);

// The loop's sleep after a cycle. While idle, a queued operation falling due sooner cuts
// the sleep short. After failures the sleep grows with `failedCycles` (30 s doubling to
// 300 s; the loop counts only failures of a server that answered) and due operations do
// not shorten it, so a failing server is never retried in a tight loop.
double loopSleep(const SyncState& state, bool pushActive, std::optional<double> nextOpDelay, int failedCycles);

// Whether cycles sync the plain folders (role other) always: not on Gmail and not where
// an all-mail folder already holds their mail.
bool syncsPlainFolders(const std::vector<Folder>& folders, Provider provider);

// The older-mail download (headers, then body texts for search) serves inbox, sent,
// archive, all, drafts and, when cycles sync them, the plain folders, in that order.
std::optional<int> olderMailRank(FolderRole role, bool plainFolders);

}  // namespace nimbra::syncrules
