// The older-mail download: headers below each main folder's lowest stored UID, newest
// first, in batches, on a connection of its own; then the bodies not downloaded yet.
#include <algorithm>
#include <chrono>
#include <future>
#include <limits>
#include <utility>

#include "imap/IMAPConnection.h"
#include "imap/MailboxRenumbered.h"
#include "model/Notifications.h"
#include "net/MailError.h"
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

std::vector<Folder> AccountSession::olderMailFoldersLocked() const {
    const bool plain = syncrules::syncsPlainFolders(folders_, account_.provider);
    std::vector<std::pair<int, Folder>> ranked;  // stable within a role: listing order
    for (const Folder& f : folders_)
        if (auto rank = syncrules::olderMailRank(f.role, plain)) ranked.emplace_back(*rank, f);
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Folder> out;
    for (auto& [_, f] : ranked) out.push_back(std::move(f));
    return out;
}

std::vector<AccountSession::OlderCandidate> AccountSession::olderMailCandidates() const {
    // Ids only, without copying the folders: an account may hold tens of thousands.
    std::lock_guard guard(mutex_);
    const bool plain = syncrules::syncsPlainFolders(folders_, account_.provider);
    std::vector<OlderCandidate> out;
    for (const Folder& f : folders_)
        if (auto rank = syncrules::olderMailRank(f.role, plain); rank && !backfillDone_.count(f.id) && !olderWaiting_.count(f.id))
            out.push_back({*rank, f.id});
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.rank < b.rank; });
    return out;
}

void AccountSession::olderMailFolderReady(std::int64_t folderID, FolderRole role) {
    std::lock_guard guard(mutex_);
    olderWaiting_.erase(folderID);
    if (auto rank = syncrules::olderMailRank(role, syncrules::syncsPlainFolders(folders_, account_.provider)))
        olderReadyRank_ = std::min(olderReadyRank_, *rank);
}

bool AccountSession::olderMailPending() const {
    return !olderMailCandidates().empty() || !olderBodyFolders({}).empty();
}

void AccountSession::startDownloadingOlderMail() { startOlderMail(OlderWork::headersOrBodies); }

void AccountSession::startOlderMail(OlderWork work) {
    std::lock_guard tasks(taskMutex_);
    std::uint64_t run;
    {
        std::lock_guard guard(mutex_);
        if (stopped_) return;
        if (olderMailActive_) {
            // The running download looks again before it ends: a folder may have become
            // ready (its first sync recorded its lower edge) after it last looked.
            olderMailLookAgain_ = true;
            return;
        }
    }
    if (work == OlderWork::headers ? olderMailCandidates().empty() : !olderMailPending()) return;
    {
        std::lock_guard guard(mutex_);
        run = ++olderMailRun_;
        olderMailActive_ = true;
        olderMailLookAgain_ = false;
    }
    {
        // Every batch of the new run is fetched after this: removals before it are no
        // concern of the run's.
        std::lock_guard removal(removalMutex_);
        removedDuringOlderMail_.clear();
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

void AccountSession::warmOlderMailConnection(Unsigned connected) {
    ConnectionPtr connection = connected.connection;
    {
        std::lock_guard guard(mutex_);
        if (stopped_ || olderMailConnection_) {
            if (connection) {
                if (!stopped_) connected.attempt.withdraw();  // not needed: no fault of the server's
                connection->close();
            }
            return;
        }
    }
    try {
        if (connection) signIn(connected, credentialFingerprint());
        else connection = openConnection();
    } catch (...) {
        return;  // the download opens its own and reports the real error
    }
    {
        std::lock_guard guard(mutex_);
        if (!stopped_ && !olderMailConnection_) {
            olderMailConnection_ = std::move(connection);
            return;
        }
    }
    connection->close();
}

void AccountSession::downloadOlderMail(std::uint64_t run, std::stop_token stop) {
    for (;;) {
        fetchOlderMail(run, stop);
        ConnectionPtr leftover;
        {
            std::lock_guard guard(mutex_);
            if (olderMailRun_ != run) return;  // a newer start or a stop owns the fields now
            // Asked to look again while finishing (a folder became ready): the run goes on.
            if (std::exchange(olderMailLookAgain_, false) && !stop.stop_requested()) continue;
            leftover = std::move(olderMailConnection_);
            olderMailConnection_.reset();
            olderMailActive_ = false;
        }
        if (leftover) leftover->close();
        updateBackfill();
        return;
    }
}

void AccountSession::fetchOlderMail(std::uint64_t run, std::stop_token stop) {
    auto current = [&] {
        std::lock_guard guard(mutex_);
        return olderMailRun_ == run;
    };
    // Storing a batch overlaps with fetching the next one; at most one store is in flight.
    std::future<void> storing;
    auto finishStoring = [&] {
        if (storing.valid()) storing.get();
    };
    std::map<std::int64_t, FetchedDown> lowest;
    BodyPace pace;
    std::set<std::int64_t> bodiesPassedOver;
    int failures = 0;
    while (!stop.stop_requested() && current()) {
        // A folder whose first sync has not recorded its lower edge is not finished, only
        // not ready: it is left out from when the download finds it so until that sync
        // starts the download again.
        {
            std::lock_guard guard(mutex_);
            olderReadyRank_ = std::numeric_limits<int>::max();
        }
        const auto candidates = olderMailCandidates();
        // With every folder's headers down, the bodies follow, so search sees every word.
        std::vector<std::int64_t> bodyFolders;
        if (candidates.empty() && (bodyFolders = olderBodyFolders(bodiesPassedOver)).empty()) break;
        // A folder that became ready meanwhile has headers to come, and they come first.
        auto headersWait = [&] {
            std::lock_guard guard(mutex_);
            return olderReadyRank_ != std::numeric_limits<int>::max();
        };
        try {
            ConnectionPtr connection;
            {
                std::lock_guard guard(mutex_);
                connection = olderMailConnection_;
            }
            if (!connection) {
                // A warm-up still signing in hands its connection over when it is done.
                std::shared_future<void> warm;
                {
                    std::lock_guard guard(mutex_);
                    warm = olderMailWarm_;
                }
                if (warm.valid()) warm.wait();
                std::lock_guard guard(mutex_);
                if (olderMailRun_ != run) break;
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
            if (!bodyFolders.empty()) {
                finishStoring();
                // One pass, each folder until it has no body left or is passed over.
                for (std::int64_t folderID : bodyFolders) {
                    BodyStep step = BodyStep::fetched;
                    while (step == BodyStep::fetched && !stop.stop_requested() && current() && !headersWait())
                        step = fetchOlderBodies(*connection, folderID, pace, stop);
                    if (step == BodyStep::passedOver) bodiesPassedOver.insert(folderID);
                    if (step != BodyStep::finished && step != BodyStep::passedOver) break;
                }
            } else {
                // One pass in the download's order, each folder until it is done or found not
                // ready: the list is made once per pass, not once per batch. A folder of an
                // earlier rank becoming ready starts the next pass at once.
                for (const OlderCandidate& candidate : candidates) {
                    if (stop.stop_requested() || !current()) break;
                    {
                        std::lock_guard guard(mutex_);
                        if (olderReadyRank_ < candidate.rank) break;
                        if (backfillDone_.count(candidate.folderID)) continue;
                    }
                    for (;;) {
                        auto batch = fetchOlderBatch(*connection, candidate.folderID, lowest);
                        finishStoring();
                        if (!batch) break;
                        const bool last = batch->remaining == 0;
                        storing = std::async(std::launch::async, [this, b = std::move(*batch)] { storeOlderBatch(b); });
                        if (last || stop.stop_requested() || !current()) break;
                    }
                }
            }
            failures = 0;
        } catch (const SyncCancelled&) {
            break;
        } catch (const std::exception& e) {
            if (stop.stop_requested()) break;
            synclog::log([&] { return "older failed " + std::string(e.what()); });
            // What was fetched but not stored is fetched again from the stored watermark.
            try {
                finishStoring();
            } catch (...) {
            }
            lowest.clear();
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
    try {
        finishStoring();
    } catch (const std::exception& e) {
        synclog::log([&] { return "older failed " + std::string(e.what()); });
    }
}

std::optional<AccountSession::OlderBatch> AccountSession::fetchOlderBatch(
    IMAPConnection& connection, std::int64_t folderID, std::map<std::int64_t, FetchedDown>& lowest) {
    try {
        return fetchOlderBatchSelected(connection, folderID, lowest);
    } catch (const MailboxRenumbered&) {
        std::lock_guard guard(mutex_);
        backfillDone_.insert(folderID);  // the next header sync resets the folder
        return std::nullopt;
    }
}

std::optional<AccountSession::OlderBatch> AccountSession::fetchOlderBatchSelected(
    IMAPConnection& connection, std::int64_t folderID, std::map<std::int64_t, FetchedDown>& lowest) {
    auto markDone = [&] {
        std::lock_guard guard(mutex_);
        backfillDone_.insert(folderID);
    };
    auto stored = store_->folder(folderID);
    if (!stored) {
        markDone();
        return std::nullopt;
    }
    if (stored->uidValidity == 0) {
        // Not synced yet: left out until its first sync starts the download again.
        std::lock_guard guard(mutex_);
        olderWaiting_.insert(folderID);
        return std::nullopt;
    }
    if (stored->lowestUID == 0) {
        markDone();  // synced and empty
        return std::nullopt;
    }
    const Folder folder = *stored;
    std::uint64_t epoch;
    {
        std::lock_guard guard(mutex_);
        epoch = olderEdgeEpoch_[folderID];
    }
    const IMAPSelectInfo info = connection.select(folder.path);
    if (info.uidValidity == 0) throw MailError::protocolError("no UIDVALIDITY for " + folder.path);
    if (info.uidValidity != folder.uidValidity) {
        markDone();  // the next header sync resets the folder
        return std::nullopt;
    }

    std::uint32_t belowUID = folder.lowestUID;
    if (auto it = lowest.find(folderID); it != lowest.end()) {
        // Batches below an edge that a first sync has since replaced are not continued.
        if (it->second.epoch == epoch) belowUID = std::min(belowUID, it->second.uid);
        else lowest.erase(it);
    }
    std::int64_t below = 0;
    if (auto sequence = connection.sequenceOfUID(belowUID)) {
        below = *sequence - 1;
    } else if (belowUID > 1) {
        below = static_cast<std::int64_t>(connection.search(IMAPSearch::uidRange(1, belowUID - 1)).size());
    }
    if (below <= 0) {
        {
            std::lock_guard guard(mutex_);
            backfillDone_.insert(folderID);
            backfillCounts_.set(folderID, {info.exists, 0});
        }
        updateBackfill();
        return std::nullopt;
    }
    {
        std::lock_guard guard(mutex_);
        backfillCounts_.set(folderID, {info.exists, below});
    }
    updateBackfill();

    OlderBatch batch;
    batch.started = std::chrono::steady_clock::now();
    batch.headers = connection.fetchHeadersSequenceRange(std::max(below, batchSize) - (batchSize - 1), below);
    std::erase_if(batch.headers, [&](const IMAPFetched& f) { return f.uid == 0 || f.uid >= belowUID; });
    if (batch.headers.empty()) {
        markDone();
        return std::nullopt;
    }
    batch.folder = folder;
    batch.uidValidity = info.uidValidity;
    batch.exists = info.exists;
    batch.remaining = std::max<std::int64_t>(0, below - batchSize);
    batch.below = belowUID;
    batch.newLowest = belowUID;
    for (const IMAPFetched& f : batch.headers) batch.newLowest = std::min(batch.newLowest, f.uid);
    lowest[folderID] = {batch.newLowest, epoch};
    if (batch.remaining == 0) markDone();
    return batch;
}

void AccountSession::noteRemoved(const Folder& folder, const std::vector<std::uint32_t>& uids) {
    {
        std::lock_guard guard(mutex_);
        if (!olderMailActive_) return;
    }
    RemovedUIDs& removed = removedDuringOlderMail_[folder.id];
    if (removed.uidValidity != folder.uidValidity) removed = {folder.uidValidity, {}};
    removed.uids.insert(uids.begin(), uids.end());
}

void AccountSession::storeOlderBatch(const OlderBatch& batch) {
    const std::int64_t folderID = batch.folder.id;
    {
        std::lock_guard removal(removalMutex_);
        // A move or delete that finished after the batch was fetched has taken these
        // messages off the server: storing them would bring them back for good.
        const auto removed = removedDuringOlderMail_.find(folderID);
        if (removed == removedDuringOlderMail_.end() || removed->second.uidValidity != batch.uidValidity) {
            store_->storeHeaders(batch.folder, batch.headers);
        } else {
            std::vector<IMAPFetched> kept;
            kept.reserve(batch.headers.size());
            for (const IMAPFetched& f : batch.headers)
                if (!removed->second.uids.contains(f.uid)) kept.push_back(f);
            store_->storeHeaders(batch.folder, kept);
        }
    }
    // The folder's range reaches down to this batch only while it still begins at or
    // below the edge the batch was fetched under.
    store_->extendDownward(folderID, batch.uidValidity, batch.below, batch.newLowest);
    synclog::log([&] {
        return "older " + rawValue(batch.folder.role) + " +" + std::to_string(batch.headers.size()) + " in " +
               synclog::seconds(std::chrono::steady_clock::now() - batch.started) +
               " remaining=" + std::to_string(batch.remaining);
    });
    {
        std::lock_guard guard(mutex_);
        backfillCounts_.set(folderID, {batch.exists, batch.remaining});
        if (batch.remaining == 0) backfillDone_.insert(folderID);
    }
    updateBackfill();
}

void AccountSession::updateBackfill() {
    {
        std::lock_guard guard(mutex_);
        const std::int64_t total = backfillCounts_.total(), remaining = backfillCounts_.remaining();
        std::optional<BackfillProgress> value;
        if (remaining > 0 && olderMailActive_) value = BackfillProgress{total - remaining, total};
        if (value == backfill_) return;
        backfill_ = value;
    }
    NotificationCenter::defaultCenter().post(std::string(nimbraSyncProgressChanged), account_.id);
}

}  // namespace nimbra
