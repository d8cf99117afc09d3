// The older-mail download: headers below each main folder's lowest stored UID, newest
// first, in batches, on a connection of its own.
#include <algorithm>
#include <chrono>

#include "imap/IMAPConnection.h"
#include "model/Notifications.h"
#include "platform/NotificationCenter.h"
#include "sync/AccountSession.h"
#include "sync/SyncCancelled.h"
#include "sync/SyncLog.h"
#include "sync/SyncRules.h"

namespace nimbra {
namespace {

constexpr std::int64_t batchSize = 4000;
constexpr double firstRetryDelay = 15;
constexpr double longestRetryDelay = 300;

}  // namespace

std::vector<std::int64_t> AccountSession::olderMailCandidates() const {
    std::vector<std::pair<int, std::int64_t>> ranked;  // stable within a role: listing order
    std::lock_guard guard(mutex_);
    for (const Folder& f : folders_) {
        auto rank = syncrules::olderMailRank(f.role);
        if (rank && !backfillDone_.count(f.id)) ranked.emplace_back(*rank, f.id);
    }
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::int64_t> ids;
    for (const auto& [_, id] : ranked) ids.push_back(id);
    return ids;
}

bool AccountSession::olderMailPending() const { return !olderMailCandidates().empty(); }

void AccountSession::startDownloadingOlderMail() {
    std::lock_guard tasks(taskMutex_);
    std::uint64_t run;
    {
        std::lock_guard guard(mutex_);
        if (stopped_ || olderMailActive_) return;
    }
    if (!olderMailPending()) return;
    {
        std::lock_guard guard(mutex_);
        run = ++olderMailRun_;
        olderMailActive_ = true;
    }
    // The previous run has left its loop (it cleared the active flag); joining is quick.
    olderMailTask_ = std::jthread([this, run](std::stop_token stop) { downloadOlderMail(run, stop); });
}

void AccountSession::stopDownloadingOlderMail() {
    std::jthread task;
    ConnectionPtr connection;
    {
        std::lock_guard tasks(taskMutex_);
        task = std::move(olderMailTask_);
        std::lock_guard guard(mutex_);
        ++olderMailRun_;
        olderMailActive_ = false;
        connection = std::move(olderMailConnection_);
        olderMailConnection_.reset();
    }
    task.request_stop();
    if (connection) connection->close();
    task = {};  // joins: the closed connection and the stop make the run end at once
    updateBackfill();
}

void AccountSession::downloadOlderMail(std::uint64_t run, std::stop_token stop) {
    auto current = [&] {
        std::lock_guard guard(mutex_);
        return olderMailRun_ == run;
    };
    int failures = 0;
    while (!stop.stop_requested() && current()) {
        const auto candidates = olderMailCandidates();
        if (candidates.empty()) break;
        try {
            ConnectionPtr connection;
            {
                std::lock_guard guard(mutex_);
                connection = olderMailConnection_;
            }
            if (!connection) {
                // Kept in its field from the start, so a stop closes it even while it signs in.
                connection = openConnection(&AccountSession::olderMailConnection_);
                std::lock_guard guard(mutex_);
                if (olderMailRun_ != run) {
                    connection->close();
                    break;
                }
            }
            downloadOlderBatch(*connection, candidates.front());
            failures = 0;
        } catch (const SyncCancelled&) {
            break;
        } catch (const std::exception& e) {
            if (stop.stop_requested()) break;
            synclog::log([&] { return "older failed " + std::string(e.what()); });
            ConnectionPtr broken;
            {
                std::lock_guard guard(mutex_);
                if (olderMailRun_ == run) broken = std::move(olderMailConnection_), olderMailConnection_.reset();
            }
            if (broken) broken->close();
            const double delay = std::min(firstRetryDelay * (failures + 1), longestRetryDelay);
            if (!clock_->sleep(delay, stop)) break;
            ++failures;
        }
    }
    ConnectionPtr leftover;
    {
        std::lock_guard guard(mutex_);
        if (olderMailRun_ != run) return;  // a newer start or a stop owns the fields now
        leftover = std::move(olderMailConnection_);
        olderMailConnection_.reset();
        olderMailActive_ = false;
    }
    if (leftover) leftover->close();
    updateBackfill();
}

bool AccountSession::downloadOlderBatch(IMAPConnection& connection, std::int64_t folderID) {
    auto markDone = [&] {
        std::lock_guard guard(mutex_);
        backfillDone_.insert(folderID);
    };
    auto stored = store_->folder(folderID);
    if (!stored || stored->lowestUID == 0) {
        markDone();
        return false;
    }
    const Folder folder = *stored;
    const IMAPSelectInfo info = connection.select(folder.path);
    if (info.uidValidity != folder.uidValidity) {
        markDone();  // the next header sync resets the folder
        return false;
    }

    const std::uint32_t lowest = folder.lowestUID;
    std::int64_t below = 0;
    if (auto sequence = connection.sequenceOfUID(lowest)) {
        below = *sequence - 1;
    } else if (lowest > 1) {
        below = static_cast<std::int64_t>(connection.search(IMAPSearch::uidRange(1, lowest - 1)).size());
    }
    if (below <= 0) {
        {
            std::lock_guard guard(mutex_);
            backfillDone_.insert(folderID);
            backfillCounts_[folderID] = {info.exists, 0};
        }
        updateBackfill();
        return false;
    }
    {
        std::lock_guard guard(mutex_);
        backfillCounts_[folderID] = {info.exists, below};
    }
    updateBackfill();

    const auto start = std::chrono::steady_clock::now();
    auto results = connection.fetchHeadersSequenceRange(std::max(below, batchSize) - (batchSize - 1), below);
    std::erase_if(results, [&](const IMAPFetched& f) { return f.uid == 0 || f.uid >= lowest; });
    if (results.empty()) {
        markDone();
        return false;
    }
    std::uint32_t newLowest = lowest;
    for (const IMAPFetched& f : results) newLowest = std::min(newLowest, f.uid);
    const std::size_t kept = results.size();
    store_->insertHeaders(folder, results);
    store_->recordSync(folderID, info.uidValidity, 0, newLowest);

    const std::int64_t remaining = std::max<std::int64_t>(0, below - batchSize);
    synclog::log([&] {
        return "older " + rawValue(folder.role) + " +" + std::to_string(kept) + " in " +
               synclog::seconds(std::chrono::steady_clock::now() - start) + " remaining=" + std::to_string(remaining);
    });
    {
        std::lock_guard guard(mutex_);
        backfillCounts_[folderID] = {info.exists, remaining};
        if (remaining == 0) backfillDone_.insert(folderID);
    }
    updateBackfill();
    return below > batchSize;
}

void AccountSession::updateBackfill() {
    {
        std::lock_guard guard(mutex_);
        std::int64_t total = 0, remaining = 0;
        for (const auto& [id, count] : backfillCounts_) {
            if (std::none_of(folders_.begin(), folders_.end(), [&](const Folder& f) { return f.id == id; })) continue;
            total += count.total;
            remaining += count.remaining;
        }
        std::optional<BackfillProgress> value;
        if (remaining > 0 && olderMailActive_) value = BackfillProgress{total - remaining, total};
        if (value == backfill_) return;
        backfill_ = value;
    }
    NotificationCenter::defaultCenter().post(std::string(nimbraSyncProgressChanged), account_.id);
}

}  // namespace nimbra
