// Message bodies downloaded ahead of need: the recent ones on the background connection,
// and the page fetch the older-mail download shares.
#include <exception>
#include <map>
#include <set>

#include "imap/IMAPConnection.h"
#include "imap/MailboxRenumbered.h"
#include "store/PrivateFiles.h"
#include "sync/AccountSession.h"
#include "sync/FetchBlame.h"
#include "sync/StoredNumbering.h"
#include "sync/SyncCancelled.h"
#include "sync/SyncLog.h"
#include "sync/SyncRules.h"

namespace nimbra {
namespace {

constexpr std::int64_t recentWindow = 600;

// The server answers in mailbox order, which is UID order: the failure happened in the
// lowest requested message that did not arrive. It is counted against that message, which
// is left out after a few failures so that the others still come. A batch that timed out
// blames nobody: its first missing message is fetched alone next, where it is.
void blameFirstMissing(Store& store, const std::vector<const Store::BodyRequest*>& requested,
                       const std::set<std::uint32_t>& arrived, const std::exception_ptr& failure,
                       std::set<std::int64_t>& suspects) {
    const Store::BodyRequest* first = nullptr;
    for (const auto* request : requested)
        if (!arrived.count(request->uid) && (!first || request->uid < first->uid)) first = request;
    if (!first) return;
    const std::string error = synclog::describe(failure);
    if (!fetchblame::countsAgainstMessage(failure, requested.size())) {
        synclog::log([&] { return "bodies timed out before uid " + std::to_string(first->uid) + ", next alone"; });
        suspects.insert(first->id);
        return;
    }
    synclog::log([&] { return "body of uid " + std::to_string(first->uid) + " failed: " + error; });
    store.recordBodyFailure(first->id, error);
}

}  // namespace

void AccountSession::pauseDownloads(StoragePause pause) {
    {
        std::lock_guard guard(mutex_);
        if (storagePause_ == pause) return;
        storagePause_ = pause;
        // Shown at once, not only when the cycle ends: the user sees why nothing arrives.
        if (state_.kind != SyncState::Kind::idle && state_.kind != SyncState::Kind::paused) return;
        state_ = SyncState::paused(pause.sentence);
    }
    postStatus();
}

bool AccountSession::downloadsPaused() const {
    std::optional<StoragePause> pause;
    {
        std::lock_guard guard(mutex_);
        pause = storagePause_;
    }
    return pause && !pause->over(store_->rawDirectory());
}

void AccountSession::resumeDownloadsWhenPossible() {
    const bool paused = downloadsPaused();  // a full disk with room again no longer is
    std::lock_guard guard(mutex_);
    if (paused && storagePause_ && storagePause_->diskFull) return;
    storagePause_.reset();
}

std::optional<AccountSession::BodyPage> AccountSession::fetchBodyPage(IMAPConnection& connection, const Folder& folder,
                                                                     const std::vector<Store::BodyRequest>& page,
                                                                     std::stop_token stop) {
    BodyPage result;
    std::vector<const Store::BodyRequest*> toFetch;
    for (const Store::BodyRequest& request : page) {
        // The copy's file is there when a save stopped before its index was written: it is
        // indexed from disk. One that cannot be read is fetched again.
        if (auto bytes = request.cachedPath ? privatefiles::read(*request.cachedPath) : std::nullopt) {
            try {
                store_->applyIndex(request.id, Store::indexInfo(*bytes));
            } catch (const std::exception& e) {
                auto pause = StoragePause::of(e, false);
                if (!pause) throw;
                pauseDownloads(std::move(*pause));
                return result;
            }
        } else {
            toFetch.push_back(&request);
        }
    }
    if (toFetch.empty()) return result;
    // A message whose batch timed out is fetched alone.
    for (const auto* request : toFetch)
        if (bodySuspects_.count(request->id)) {
            toFetch = {request};
            break;
        }
    // Bodies are asked for by UID: only under the UIDVALIDITY the rows were stored with, on
    // a selection made for this page (one kept from before vouches for nothing).
    if (!storednumbering::underStoredNumbering(connection.select(folder.path), folder)) return std::nullopt;
    std::vector<std::int64_t> ids;
    for (const auto* request : toFetch) ids.push_back(request->id);
    std::map<std::uint32_t, MessageSummary> rowOf;
    for (MessageSummary& row : store_->messages(ids)) rowOf.emplace(row.uid, std::move(row));
    std::vector<std::uint32_t> uids;
    for (const auto& [uid, _] : rowOf) uids.push_back(uid);
    // Each body is stored as it arrives: the page never holds more than one, and those that
    // came whole are kept even when the page fails after them. A body this computer cannot
    // write is no fault of the message: downloads pause, and the rest of the page is read
    // and dropped so the connection stays in step. A body of another message than its
    // row's (its UID given again) is dropped with the rest of the page: the folder is read
    // again first.
    std::set<std::uint32_t> arrived;
    std::optional<StoragePause> unwritten;
    bool otherMessage = false;
    std::exception_ptr failure;
    try {
        connection.fetchBodies(uids, [&](IMAPFetched fetched) {
            if (!fetched.body) return;
            result.bytes += fetched.body->size();
            if (unwritten || otherMessage) return;
            const MessageSummary& row = rowOf.at(fetched.uid);
            if (storednumbering::namesOtherMessage(row, fetched)) {
                otherMessage = true;
                return;
            }
            Store::BodyIndex index = Store::indexInfo(*fetched.body);
            try {
                store_->saveBody(row.id, *fetched.body, std::move(index));
            } catch (const std::exception& e) {
                unwritten = StoragePause::of(e, true);
                return;
            }
            arrived.insert(fetched.uid);
        });
    } catch (const MailboxRenumbered&) {
        return std::nullopt;  // the next header sync resets the folder
    } catch (...) {
        failure = std::current_exception();
    }
    if (otherMessage) {
        numberingDoubted(folder);
        if (failure) std::rethrow_exception(failure);
        return std::nullopt;
    }
    if (unwritten) {
        synclog::log([&] { return "bodies paused: " + unwritten->sentence; });
        pauseDownloads(std::move(*unwritten));
        if (failure) std::rethrow_exception(failure);
        return result;
    }
    result.asked = toFetch.size();
    for (const auto* request : toFetch) {
        if (!arrived.count(request->uid)) result.missing.push_back(request->id);
        else bodySuspects_.erase(request->id);
    }
    if (failure) {
        if (!stop.stop_requested()) blameFirstMissing(*store_, toFetch, arrived, failure, bodySuspects_);
        std::rethrow_exception(failure);
    }
    return result;
}

void AccountSession::prefetchBodies(IMAPConnection& connection, std::int64_t folderID, std::int64_t budget,
                                    std::stop_token stop) {
    auto folder = store_->folder(folderID);
    if (!folder) return;
    std::int64_t remaining = budget;
    while (remaining > 0 && !kickPending_) {
        throwIfStopped(stop);
        if (downloadsPaused()) return;
        std::optional<BodyPage> fetched;
        std::size_t pageSize;
        {
            // The older-mail download takes its pages under the same lock: no body is
            // fetched twice at once.
            std::lock_guard pages(bodyPageMutex_);
            const auto page = store_->messagesNeedingBody(folderID, syncrules::bodyPageSize, syncrules::bodySizeLimit,
                                                          recentWindow);
            if (page.empty()) return;
            pageSize = page.size();
            fetched = fetchBodyPage(connection, *folder, page, stop);
        }
        if (!fetched) return;
        if (fetched->asked > 0) {
            if (fetched->missing.size() == fetched->asked) return;  // the server gave nothing; tried again later
            runOps(connection, stop);
        }
        remaining -= static_cast<std::int64_t>(pageSize);
    }
}

}  // namespace nimbra
