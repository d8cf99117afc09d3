// Header and flag sync of one folder on the background connection.
#include <algorithm>
#include <any>
#include <chrono>
#include <exception>
#include <limits>
#include <set>

#include "imap/IMAPConnection.h"
#include "imap/MailboxRenumbered.h"
#include "model/Notifications.h"
#include "platform/NotificationCenter.h"
#include "platform/Text.h"
#include "sync/AccountSession.h"
#include "sync/FetchBlame.h"
#include "sync/HeaderNarrowing.h"
#include "sync/StoredNumbering.h"
#include "sync/SyncCancelled.h"
#include "sync/SyncLog.h"
#include "sync/SyncRules.h"

namespace nimbra {
namespace {

constexpr std::int64_t firstSyncCount = 50;
constexpr std::size_t headerBatch = 500;

}  // namespace

bool AccountSession::syncHeaders(IMAPConnection& connection, std::int64_t folderID, std::stop_token stop) {
    if (renumberWatch_.leftAlone(folderID, clock_->now())) return false;
    try {
        return headerPass(connection, folderID, stop);
    } catch (const MailboxRenumbered&) {
        // The next SELECT reports the new UIDVALIDITY and the folder starts over. A first
        // sync has recorded none to compare it with: what it stored goes now, and the
        // change is counted here.
        synclog::log([&] { return "renumbered during sync of folder " + std::to_string(folderID); });
        if (const auto folder = store_->folder(folderID); folder && folder->uidValidity == 0) {
            store_->resetFolder(folderID);
            renumberWatch_.renumbered(folderID, clock_->now());
        }
        return false;
    }
}

bool AccountSession::headerPass(IMAPConnection& connection, std::int64_t folderID, std::stop_token stop) {
    auto stored = store_->folder(folderID);
    if (!stored) return true;
    Folder folder = *stored;
    const std::string role = rawValue(folder.role);

    const IMAPSelectInfo info = connection.select(folder.path);
    if (info.uidValidity == 0) {
        // Without UIDVALIDITY nothing tells whether the UIDs still name the same messages:
        // the folder is left as it is until the server reports one again.
        synclog::log([&] { return "no uidvalidity " + role; });
        return false;
    }

    if (renumberWatch_.unstable(folderID)) {
        // Looked at again after renumbering at every look: a numbering that holds across
        // two SELECTs in a row is one to sync under.
        if (connection.select(folder.path).uidValidity != info.uidValidity) {
            renumberWatch_.renumbered(folderID, clock_->now());
            return false;
        }
        renumberWatch_.heldStill(folderID);
    }
    // A UID found naming another message elsewhere (a body, a queued operation) is a new
    // numbering too, under the same UIDVALIDITY.
    const bool doubted = takeDoubt(folder);
    if (folder.uidValidity != 0 &&
        (folder.uidValidity != info.uidValidity || doubted || uidsGivenAgain(connection, folder, info))) {
        if (!startOver(folder)) return false;
    } else if (folder.uidValidity != 0) {
        renumberWatch_.steady(folderID);
    }

    // A first sync never completed: the folder was never read, or a first sync was cut
    // short after recording where its window began. Once completed, a folder keeps its
    // watermarks, even when it empties, so later mail is always new mail.
    const bool firstSync = folder.uidValidity == 0 || (folder.highestUID == 0 && folder.lowestUID != 0);

    const Date now = clock_->now();
    double elapsed;
    bool unchanged;
    {
        std::lock_guard guard(mutex_);
        auto check = lastFullCheck_.find(folderID);
        elapsed = now.timeIntervalSince(check != lastFullCheck_.end() ? check->second : started_);
        auto mark = marks_.find(folderID);
        unchanged = info.highestModSeq != 0 && mark != marks_.end() && mark->second == FolderMark::from(info) &&
                    !firstSync && elapsed <= syncrules::fullCheckAge;
    }
    if (unchanged) {
        synclog::log([&] { return "unchanged " + role; });
        return true;
    }

    if (info.exists < 1) {
        store_->reconcile(folderID, {1, std::numeric_limits<std::uint32_t>::max()}, {});
        if (firstSync) {
            store_->updateFolder(folderID, info.uidValidity, 0, 0);
            retargetWaitingOperations(folderID, info.uidValidity);  // their messages are gone
        }
        std::lock_guard guard(mutex_);
        if (firstSync) {
            // No older mail to look for: the download need not visit it.
            backfillDone_.insert(folderID);
            olderWaiting_.erase(folderID);
        }
        marks_[folderID] = FolderMark::from(info);
        return true;
    }

    HeaderNarrowing& narrowing = headerNarrowing_[folderID];
    if (firstSync) {
        {
            std::lock_guard guard(mutex_);
            backfillDone_.erase(folderID);
        }
        // Once this fetch has failed, the newest headers come with the rest of the window,
        // by UID, where one message that cannot be fetched is found and left out. Rows stored
        // before a first sync completed are what an earlier run's failed fetch left.
        const bool failedBefore = narrowing.fetchesByUIDOnly() || !store_->knownUIDs(folderID, 0).empty();
        if (!failedBefore) {
            const std::int64_t first = std::max(info.exists, firstSyncCount) - (firstSyncCount - 1);
            std::vector<IMAPFetched> results;
            try {
                connection.fetchHeadersSequenceRange(first, info.exists,
                                                     [&](IMAPFetched f) { results.push_back(std::move(f)); });
            } catch (const MailboxRenumbered&) {
                throw;
            } catch (...) {
                if (!stop.stop_requested()) narrowing.firstFetchFailed();
                storeArrivedHeaders(folder, results);
                throw;
            }
            storeArrivedHeaders(folder, results);
            synclog::log([&] { return "first " + role + " " + std::to_string(results.size()); });
        }
    }

    // Flags of the folder's newest messages.
    const auto flagStart = std::chrono::steady_clock::now();
    const std::int64_t window = syncrules::flagWindow(folder.role);
    auto flags = connection.fetchFlagsFromSequence(std::max<std::int64_t>(1, info.exists - window + 1));
    if (!firstSync && windowNamesOtherMessages(connection, folder, flags, info)) {
        // UIDs given again under the same UIDVALIDITY, with as many messages as before or
        // more (so its UIDNEXT told nothing): the pass starts over on the new numbering.
        if (!startOver(folder)) return false;
        return headerPass(connection, folderID, stop);
    }
    std::uint32_t windowMin = 0;
    for (const IMAPFetched& f : flags)
        if (f.uid != 0 && (windowMin == 0 || f.uid < windowMin)) windowMin = f.uid;
    if (windowMin == 0) windowMin = 1;
    // The lowest UID from which this pass compares every server UID with the store.
    std::uint32_t rangeStart = windowMin;
    if (firstSync) {
        // The window's lower edge is where the older-mail download starts, so it can
        // fetch below while the rest of the window is fetched here. What an earlier, cut
        // short attempt recorded is replaced: nothing of it is known to be complete.
        store_->updateFolder(folderID, info.uidValidity, 0, windowMin);
        // A window that begins at the mailbox's first message leaves nothing older: the
        // download need not open the folder (on an account of many small folders, that
        // halves the commands).
        const bool nothingOlder = info.exists <= window;
        {
            std::lock_guard guard(mutex_);
            ++olderEdgeEpoch_[folderID];
            if (nothingOlder) {
                backfillDone_.insert(folderID);
                olderWaiting_.erase(folderID);
            } else {
                backfillDone_.erase(folderID);
            }
        }
        if (!nothingOlder) {
            olderMailFolderReady(folderID, folder.role);
            startOlderMail(OlderWork::headers);
        }
    }

    // Without a mod-sequence to start from (or with one the server no longer knows) the
    // messages below the window are compared whole once, as by the three-hourly check.
    const bool modSeqUnusable = info.highestModSeq != 0 && !firstSync &&
                                (folder.highestModSeq == 0 || folder.highestModSeq > info.highestModSeq);
    bool belowWindowKnown = firstSync;
    if (elapsed > syncrules::fullCheckAge || modSeqUnusable) {
        {
            std::lock_guard guard(mutex_);
            lastFullCheck_[folderID] = now;
        }
        if (!firstSync && folder.lowestUID != 0 && folder.lowestUID < windowMin) {
            flags = connection.fetchFlagsFromUID(folder.lowestUID);
            rangeStart = folder.lowestUID;
        }
        belowWindowKnown = true;
    } else if (!firstSync) {
        belowWindowKnown = followChangesBelowWindow(connection, folder, info, windowMin);
    }
    if (!firstSync && rangeStart > folder.highestUID + 1) {
        // More mail arrived than the window holds: every UID above the highest stored one
        // is new, however many there are. The window limits flag checks, not new mail.
        for (IMAPFetched& f : connection.fetchFlagsFromUID(folder.highestUID + 1))
            if (f.uid > folder.highestUID && f.uid < windowMin) flags.push_back(std::move(f));
        rangeStart = folder.highestUID + 1;
    }
    synclog::log([&] {
        return "sync " + role + " exists=" + std::to_string(info.exists) + " checked=" + std::to_string(flags.size()) +
               " condstore=" + (info.highestModSeq != 0 ? "true" : "false") + " flags " +
               synclog::seconds(std::chrono::steady_clock::now() - flagStart);
    });

    std::map<std::uint32_t, std::vector<std::string>> serverFlags;
    for (const IMAPFetched& f : flags)
        if (f.uid != 0) serverFlags[f.uid] = f.flags.value_or(std::vector<std::string>{});

    const auto known = store_->knownUIDs(folderID, rangeStart);
    const auto unservable = store_->unservableUIDs(folderID);
    std::set<std::uint32_t> missing;
    for (const auto& [uid, _] : serverFlags)
        if (!known.count(uid) && !unservable.count(uid)) missing.insert(uid);
    narrowing.keepMissing(missing);

    // The replay after a batch may have selected another mailbox; the folder is selected
    // again and must still be the one this pass compared.
    auto selectAgain = [&] {
        if (connection.selectedMailbox() != folder.path) connection.select(folder.path);
        return connection.selectedUIDValidity() == info.uidValidity;
    };
    // One fetch of headers: what arrives whole is stored even when the fetch fails after it.
    auto fetchAndStore = [&](const std::vector<std::uint32_t>& uids) {
        std::vector<IMAPFetched> results;
        std::set<std::uint32_t> arrived;
        std::exception_ptr failure;
        try {
            connection.fetchHeadersUIDs(uids, [&](IMAPFetched f) {
                arrived.insert(f.uid);
                results.push_back(std::move(f));
            });
        } catch (const MailboxRenumbered&) {
            throw;
        } catch (...) {
            failure = std::current_exception();
        }
        auto inserted = store_->insertHeaders(folder, results);
        if (folder.role == FolderRole::inbox && !firstSync) announceNewMail(std::move(inserted));
        if (failure && !stop.stop_requested()) blameHeaders(folder, narrowing, uids, arrived, failure);
        if (failure) std::rethrow_exception(failure);
    };

    // Newest first, apart from the suspects, which are narrowed down afterwards.
    std::vector<std::uint32_t> clear;
    for (auto it = missing.rbegin(); it != missing.rend(); ++it)
        if (!narrowing.suspects().count(*it)) clear.push_back(*it);
    for (std::size_t at = 0; at < clear.size(); at += headerBatch) {
        throwIfStopped(stop);
        if (!selectAgain()) return false;
        fetchAndStore({clear.begin() + static_cast<std::ptrdiff_t>(at),
                       clear.begin() + static_cast<std::ptrdiff_t>(std::min(clear.size(), at + headerBatch))});
        runOps(connection, stop);
    }
    while (!narrowing.suspects().empty()) {
        throwIfStopped(stop);
        if (!selectAgain()) return false;
        const auto attempt = narrowing.nextTry();
        fetchAndStore(attempt);
        narrowing.cleared(attempt);
        runOps(connection, stop);
    }

    // The recorded range claims only what is stored: everything from the range start up
    // joins what the folder held (a first sync has nothing else to join).
    const std::uint32_t newLowest =
        firstSync || folder.lowestUID == 0 ? rangeStart : std::min(rangeStart, folder.lowestUID);
    const std::uint32_t newHighest =
        serverFlags.empty() ? folder.highestUID : std::max(folder.highestUID, serverFlags.rbegin()->first);
    const std::uint32_t upper = std::max(newLowest, newHighest);
    // The flag step read every UID from the range start to the mailbox's end: a stored UID
    // above the server's highest (one the server once sent unasked, or since expunged) is
    // gone as well.
    store_->reconcile(folderID, {rangeStart, std::numeric_limits<std::uint32_t>::max()}, serverFlags);
    store_->recordSync(folderID, info.uidValidity, upper, newLowest);
    if (firstSync) placeWaitingOperations(connection, folder, info.uidValidity, stop);
    // Every change up to the mod-sequence SELECT reported is in the store now.
    if (info.highestModSeq != 0 && belowWindowKnown) store_->recordModSeq(folderID, info.highestModSeq);
    if (connection.selectedMailbox() == folder.path) {
        std::lock_guard guard(mutex_);
        marks_[folderID] = FolderMark::from(info);
    }
    return true;
}

bool AccountSession::startOver(Folder& folder) {
    // The server renumbered the mailbox: its stored messages go and the folder starts
    // over. Operations queued for its messages wait to be pointed at the new UIDs.
    synclog::log([&] { return "renumbered " + rawValue(folder.role); });
    store_->resetFolder(folder.id);
    {
        std::lock_guard guard(mutex_);
        marks_.erase(folder.id);
        backfillDone_.erase(folder.id);
        backfillCounts_.erase(folder.id);
    }
    folder.uidValidity = 0;
    folder.highestUID = 0;
    folder.lowestUID = 0;
    folder.highestModSeq = 0;
    // Renumbered again and again: starting over would only fetch what the next look
    // throws away.
    renumberWatch_.renumbered(folder.id, clock_->now());
    if (!renumberWatch_.unstable(folder.id)) return true;
    synclog::log([&] { return "renumbered at every look " + rawValue(folder.role); });
    return false;
}

void AccountSession::numberingDoubted(const Folder& folder) {
    synclog::log([&] { return "a uid of folder " + std::to_string(folder.id) + " names another message"; });
    {
        std::lock_guard guard(mutex_);
        doubtedNumbering_[folder.id] = folder.uidValidity;
    }
    syncSoon(folder.id);
}

bool AccountSession::takeDoubt(const Folder& folder) {
    std::lock_guard guard(mutex_);
    const auto doubt = doubtedNumbering_.find(folder.id);
    if (doubt == doubtedNumbering_.end()) return false;
    // A doubt raised under a numbering the folder has since left is settled already.
    const bool current = doubt->second != 0 && doubt->second == folder.uidValidity;
    doubtedNumbering_.erase(doubt);
    return current;
}

bool AccountSession::windowNamesOtherMessages(IMAPConnection& connection, const Folder& folder,
                                              const std::vector<IMAPFetched>& window, const IMAPSelectInfo& info) {
    std::vector<std::uint32_t> uids;
    for (const IMAPFetched& f : window)
        if (f.uid != 0) uids.push_back(f.uid);
    const auto stored = store_->messageRowIDs(folder.id, uids);
    if (stored.empty()) {
        // The window lies wholly above the stored mail (more arrived than it holds), or the
        // folder's mail was all replaced: the highest stored UIDs are asked after.
        if (folder.highestUID == 0 || (!uids.empty() && *std::min_element(uids.begin(), uids.end()) <= folder.highestUID))
            return false;
        const auto suspects = storednumbering::suspectUIDs(store_->knownUIDs(folder.id, 0), info.uidNext);
        return storedNamesOtherMessages(folder, suspects, connection.fetchIdentities(suspects));
    }
    // The highest stored UIDs the window holds, compared by the sizes it came with.
    std::vector<std::uint32_t> sample;
    for (auto it = stored.rbegin(); it != stored.rend() && sample.size() < storednumbering::sampleSize; ++it)
        sample.push_back(it->first);
    return storedNamesOtherMessages(folder, sample, window);
}

bool AccountSession::storedNamesOtherMessages(const Folder& folder, const std::vector<std::uint32_t>& uids,
                                              const std::vector<IMAPFetched>& server) {
    std::map<std::uint32_t, MessageSummary> stored;
    std::vector<std::int64_t> rows;
    for (const auto& [uid, id] : store_->messageRowIDs(folder.id, uids)) rows.push_back(id);
    for (MessageSummary& m : store_->messages(rows)) stored.emplace(m.uid, std::move(m));
    return storednumbering::namesOtherMessages(stored, server);
}

bool AccountSession::uidsGivenAgain(IMAPConnection& connection, const Folder& folder, const IMAPSelectInfo& info) {
    // UIDs only ever grow under one UIDVALIDITY, so a UIDNEXT at or below a stored UID is
    // against the rules: the server numbered the folder again, or reports a wrong UIDNEXT.
    // Only a stored UID that now names another message tells the first from the second.
    if (info.uidNext == 0 || info.uidNext > folder.highestUID) return false;
    const NumberingSeen seen{info.uidValidity, info.uidNext, folder.highestUID};
    if (const auto vouched = numberingVouched_.find(folder.id); vouched != numberingVouched_.end() && vouched->second == seen)
        return false;
    const auto suspects = storednumbering::suspectUIDs(store_->knownUIDs(folder.id, 0), info.uidNext);
    if (!storedNamesOtherMessages(folder, suspects, connection.fetchIdentities(suspects))) {
        synclog::log([&] { return "uidnext " + std::to_string(info.uidNext) + " at or below a stored uid, same messages"; });
        numberingVouched_[folder.id] = seen;
        return false;
    }
    numberingVouched_.erase(folder.id);
    return true;
}

void AccountSession::placeWaitingOperations(IMAPConnection& connection, const Folder& folder,
                                            std::uint32_t uidValidity, std::stop_token stop) {
    // The messages that operations queued before a renumbering name and that the first
    // sync did not bring are looked for on the server by Message-ID, and stored.
    const auto unplaced = store_->unplacedTargets(folder.id);
    if (!unplaced.empty()) {
        if (connection.selectedMailbox() != folder.path) connection.select(folder.path);
        // What a search finds is numbered as the selection is: only the numbering this pass
        // recorded is of use.
        if (connection.selectedUIDValidity() != uidValidity) return;
        std::set<std::uint32_t> found;
        for (const std::string& messageID : unplaced)
            for (std::uint32_t uid : connection.search(IMAPSearch::header("Message-ID", messageID))) found.insert(uid);
        for (std::uint32_t uid : store_->knownUIDs(folder.id, 0)) found.erase(uid);
        const std::vector<std::uint32_t> fetch(found.begin(), found.end());
        for (std::size_t at = 0; at < fetch.size(); at += headerBatch) {
            throwIfStopped(stop);
            const std::vector<std::uint32_t> batch(fetch.begin() + static_cast<std::ptrdiff_t>(at),
                                                   fetch.begin() + static_cast<std::ptrdiff_t>(std::min(fetch.size(), at + headerBatch)));
            std::vector<IMAPFetched> results;
            try {
                connection.fetchHeadersUIDs(batch, [&](IMAPFetched f) { results.push_back(std::move(f)); });
            } catch (...) {
                storeArrivedHeaders(folder, results);
                throw;
            }
            storeArrivedHeaders(folder, results);
        }
    }
    // An operation follows only a message whose bytes are its message's: the bodies of the
    // rows that may be such a message are fetched (and checked to be their rows') first.
    if (const auto numbered = store_->folder(folder.id); numbered && numbered->uidValidity == uidValidity) {
        const auto confirm = store_->bodiesToConfirmTargets(folder.id);
        for (std::size_t at = 0; at < confirm.size(); at += syncrules::bodyPageSize) {
            throwIfStopped(stop);
            const std::vector<Store::BodyRequest> page(
                confirm.begin() + static_cast<std::ptrdiff_t>(at),
                confirm.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(confirm.size(), at + syncrules::bodyPageSize)));
            std::lock_guard pages(bodyPageMutex_);
            if (!fetchBodyPage(connection, *numbered, page, stop)) break;
        }
    }
    // Due at once where they were due: carried out before the cycle reads other folders.
    if (retargetWaitingOperations(folder.id, uidValidity) > 0) runOps(connection, stop);
}

std::int64_t AccountSession::retargetWaitingOperations(std::int64_t folderID, std::uint32_t uidValidity) {
    const Store::Retargeted retargeted = store_->retargetOps(folderID, uidValidity);
    for (const PendingOp& op : retargeted.lost) reportLost(op);
    return retargeted.waiting;
}

void AccountSession::storeArrivedHeaders(const Folder& folder, std::vector<IMAPFetched>& results) {
    std::erase_if(results, [](const IMAPFetched& f) { return f.uid == 0 || !f.header; });
    store_->storeHeaders(folder, results);
}

void AccountSession::blameHeaders(const Folder& folder, HeaderNarrowing& narrowing, const std::vector<std::uint32_t>& asked,
                                  const std::set<std::uint32_t>& arrived, const std::exception_ptr& failure) {
    const std::string error = synclog::describe(failure);
    narrowing.failed(asked, arrived);
    const auto& missing = narrowing.suspects();
    if (missing.empty()) return;
    // The server answers in UID order, so the failure happened in the lowest message that
    // did not arrive, as for bodies. It is counted against that one in the store, so the
    // count outlives the session, and left out once it has failed too often; meanwhile the
    // halving fetches the other suspects, so the folder's other mail keeps coming.
    const std::uint32_t uid = *missing.begin();
    if (!fetchblame::countsAgainstMessage(failure, asked.size())) {
        // Too slow for the batch: smaller ones follow, and only a header fetched alone is blamed.
        synclog::log([&] {
            return "headers timed out, " + std::to_string(missing.size()) + " of " + std::to_string(asked.size()) +
                   " missing: " + error;
        });
        return;
    }
    const auto failures = store_->recordHeaderFailure(folder.id, uid, error);
    synclog::log([&] {
        return "header of uid " + std::to_string(uid) + " failed " + std::to_string(failures) + " times, " +
               std::to_string(missing.size()) + " of " + std::to_string(asked.size()) + " missing: " + error;
    });
    if (failures >= Store::maxFetchFailures) narrowing.cleared({uid});
}

void AccountSession::announceNewMail(std::vector<MessageSummary> inserted) {
    if (inserted.empty()) return;
    const auto muted = store_->mutedSenders();
    std::vector<MessageSummary> mutedNew;
    std::erase_if(inserted, [&](const MessageSummary& m) {
        if (!muted.count(text::lowercased(m.from.email))) return false;
        mutedNew.push_back(m);
        return true;
    });
    if (!mutedNew.empty()) store_->move(mutedNew, FolderRole::archive, 0);
    std::erase_if(inserted, [](const MessageSummary& m) { return m.seen; });
    if (inserted.empty()) return;
    NotificationCenter::defaultCenter().post(std::string(nimbraNewMail), account_.id,
                                             {{std::string(notificationKeyMessages), std::any(std::move(inserted))}});
}

}  // namespace nimbra
