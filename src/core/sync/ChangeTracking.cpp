// Changes made elsewhere to a folder's messages below its flag window. With CONDSTORE the
// server names the messages whose flags changed since the stored mod-sequence, and with
// QRESYNC the ones it expunged; without them one slice of the folder is compared per
// pass, so no change waits for the three-hourly full check.
#include <algorithm>
#include <map>

#include "imap/IMAPConnection.h"
#include "net/MailError.h"
#include "sync/AccountSession.h"
#include "sync/SyncLog.h"

namespace nimbra {
namespace {

// Stored messages compared per pass when the server cannot name its changes: a flag fetch
// of a few hundred kilobytes.
constexpr std::int64_t sliceSize = 5000;

std::map<std::uint32_t, std::vector<std::string>> flagMap(const std::vector<IMAPFetched>& fetched) {
    std::map<std::uint32_t, std::vector<std::string>> flags;
    for (const IMAPFetched& f : fetched)
        if (f.uid != 0) flags[f.uid] = f.flags.value_or(std::vector<std::string>{});
    return flags;
}

}  // namespace

void AccountSession::enableChangeTracking(IMAPConnection& connection) {
    if (!connection.has("QRESYNC")) return;
    try {
        connection.enable({"QRESYNC"});
    } catch (const MailError& e) {
        if (e.kind() != MailError::Kind::commandFailed) throw;  // refused: deletions found by slices
    }
}

bool AccountSession::followChangesBelowWindow(IMAPConnection& connection, const Folder& folder,
                                              const IMAPSelectInfo& info, std::uint32_t windowMin) {
    if (folder.lowestUID == 0 || folder.lowestUID >= windowMin) return true;  // nothing stored below it
    const UIDSpan below{folder.lowestUID, windowMin - 1};
    const bool vanished = connection.isEnabled("QRESYNC");
    bool named = false;
    if (info.highestModSeq != 0 && folder.highestModSeq != 0 && folder.highestModSeq <= info.highestModSeq) {
        IMAPChanges changes = connection.fetchFlagsChangedSince(below.lower, below.upper, folder.highestModSeq, vanished);
        store_->takeFlags(folder.id, flagMap(changes.changed));
        store_->forgetVanished(folder.id, changes.vanished);
        synclog::log([&] {
            return "changes " + rawValue(folder.role) + " flags=" + std::to_string(changes.changed.size()) +
                   " vanished=" + std::to_string(changes.vanished.size());
        });
        named = true;
    }
    if (!named || !vanished) {
        // Deletions (and, without CONDSTORE, flags) are found by comparing a slice.
        std::uint32_t cursor;
        {
            std::lock_guard guard(mutex_);
            auto at = sliceCursor_.find(folder.id);
            cursor = at != sliceCursor_.end() && at->second <= windowMin ? at->second : windowMin;
        }
        auto slice = store_->sliceBelow(folder.id, cursor, sliceSize);
        if (!slice && cursor != windowMin) slice = store_->sliceBelow(folder.id, windowMin, sliceSize);
        if (slice) {
            store_->reconcile(folder.id, *slice, flagMap(connection.fetchFlagsInUIDRange(*slice)));
            synclog::log([&] {
                return "slice " + rawValue(folder.role) + " " + std::to_string(slice->lower) + ":" +
                       std::to_string(slice->upper);
            });
        }
        std::lock_guard guard(mutex_);
        sliceCursor_[folder.id] = slice ? slice->lower : windowMin;
    }
    return named;
}

}  // namespace nimbra
