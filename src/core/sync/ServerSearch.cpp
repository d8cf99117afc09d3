// Search on the server for mail the local index cannot see yet: the folders whose older
// headers or bodies are still downloading are searched with UID SEARCH on the interactive
// connection, and hits the store lacks are fetched and stored.
#include <algorithm>

#include "imap/IMAPConnection.h"
#include "imap/MailboxRenumbered.h"
#include "imap/IMAPSearch.h"
#include "net/MailError.h"
#include "sync/AccountSession.h"
#include "sync/SyncLog.h"
#include "sync/SyncRules.h"

namespace nimbra {
namespace {

// Hits taken per folder, newest first: enough for a page of results, bounded for a word
// found in thousands of messages.
constexpr std::size_t hitsPerFolder = 200;

// The server's form of a search text, read as the local search reads it: every word must
// occur, in the field it names. The words go out as IMAP strings, never as command text.
std::optional<IMAPSearch> serverCriteria(const std::string& text) {
    std::vector<IMAPSearch> keys;
    for (const Store::SearchTerm& term : Store::searchTerms(text)) {
        if (term.word.empty()) continue;
        if (term.field == "sender") keys.push_back(IMAPSearch::from(term.word));
        else if (term.field == "recipients") keys.push_back(IMAPSearch::either(IMAPSearch::to(term.word), IMAPSearch::cc(term.word)));
        else if (term.field == "subject") keys.push_back(IMAPSearch::subject(term.word));
        else keys.push_back(IMAPSearch::text(term.word));
    }
    if (keys.empty()) return std::nullopt;
    return IMAPSearch::allOf(std::move(keys));
}

}  // namespace

std::vector<Folder> AccountSession::searchGaps() const {
    const auto needingBody = store_->foldersNeedingBody(account_.id, syncrules::bodySizeLimit);
    std::vector<Folder> gaps;
    std::lock_guard guard(mutex_);
    for (const Folder& f : olderMailFoldersLocked())
        if (!backfillDone_.count(f.id) || needingBody.count(f.id)) gaps.push_back(f);
    return gaps;
}

bool AccountSession::searchIsComplete() const {
    {
        std::lock_guard guard(mutex_);
        if (folders_.empty()) return false;  // nothing listed yet: not even the inbox is known
    }
    return searchGaps().empty();
}

ServerHits AccountSession::searchServer(const std::string& text) {
    ServerHits hits;
    const auto criteria = serverCriteria(text);
    if (!criteria) return hits;
    {
        std::lock_guard guard(mutex_);
        if (folders_.empty()) return {{}, false};
    }
    const auto gaps = searchGaps();
    if (gaps.empty()) return hits;
    std::lock_guard held(interactiveLock_);
    try {
        ConnectionPtr connection = interactiveConnection();
        for (const Folder& gap : gaps) {
            // The stored UIDVALIDITY, read now: the UIDs found are only the store's under it.
            const auto folder = store_->folder(gap.id);
            if (!folder || folder->uidValidity == 0) {
                hits.complete = false;  // not synced yet
                continue;
            }
            try {
                const IMAPSelectInfo info = connection->select(folder->path);
                if (info.uidValidity != folder->uidValidity) {
                    hits.complete = false;  // the next header sync resets the folder
                    continue;
                }
                auto uids = connection->search(*criteria);
                std::sort(uids.rbegin(), uids.rend());
                uids.erase(std::unique(uids.begin(), uids.end()), uids.end());
                if (uids.size() > hitsPerFolder) {
                    uids.resize(hitsPerFolder);
                    hits.complete = false;
                }
                auto known = store_->messageRowIDs(folder->id, uids);
                std::vector<std::uint32_t> missing;
                for (std::uint32_t uid : uids)
                    if (!known.count(uid)) missing.push_back(uid);
                if (!missing.empty())
                    for (const MessageSummary& m : store_->insertHeaders(*folder, connection->fetchHeadersUIDs(missing)))
                        known[m.uid] = m.id;
                for (const auto& [uid, id] : known) hits.messageIDs.push_back(id);
            } catch (const MailError& e) {
                if (e.kind() != MailError::Kind::commandFailed) throw;
                // This folder could not be searched (a charset the server refuses, say).
                synclog::log([&] { return "server search failed " + std::string(e.what()); });
                hits.complete = false;
            } catch (const MailboxRenumbered&) {
                hits.complete = false;  // the next header sync resets the folder
            }
        }
    } catch (const std::exception& e) {
        synclog::log([&] { return "server search failed " + std::string(e.what()); });
        closeAndClear(interactive_);
        hits.complete = false;
    }
    return hits;
}

}  // namespace nimbra
