// Header ingestion: fetched header blocks become message rows with a conversation key,
// a category and a full-text row; reconciliation follows the server's flags.
#include <algorithm>
#include <future>
#include <thread>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "imap/MailDate.h"
#include "mime/EncodedWords.h"
#include "platform/Text.h"
#include "store/Store.h"
#include "store/StoreRows.h"

namespace nimbra {
namespace {

// One fetched item, parsed before the store's lock is taken.
struct IncomingHeader {
    // Zero marks an item without a usable UID, which parseItems skips.
    std::uint32_t uid = 0;
    std::string messageID;
    // Trimmed and without repeats: the References IDs first, then what In-Reply-To adds.
    std::vector<std::string> references;
    std::string subject;
    Address from;
    std::string toJSON, ccJSON;
    // Names and addresses of To and Cc as plain text, for the full-text row only.
    std::string recipientsText;
    // The same IDs joined by spaces, the text in which the follow-up reminders look for replies.
    std::string refs;
    double date = 0;
    std::int64_t size = 0;
    bool seen = false, flagged = false, answered = false;
    bool hasAttachments = false;
    MailCategory category = MailCategory::people;
    // Stays empty without a List-Unsubscribe header and is then stored as NULL, which is how
    // inboxSenders tells who can be unsubscribed from.
    std::optional<std::string> unsubscribe;
};

struct FlagSet {
    bool seen = false, flagged = false, answered = false;
};

// Flag names are compared without regard to case, and flags other than these three are ignored.
FlagSet readFlags(const std::vector<std::string>& flags) {
    FlagSet f;
    for (const std::string& flag : flags) {
        std::string lower = text::asciiLower(flag);
        if (lower == "\\seen") f.seen = true;
        else if (lower == "\\flagged") f.flagged = true;
        else if (lower == "\\answered") f.answered = true;
    }
    return f;
}

// The caller passes the same seen set for both headers, so References a b followed by In-Reply-To
// b gives a b.
void appendIDs(std::vector<std::string>& out, std::unordered_set<std::string>& seen,
               const std::vector<std::string>& ids) {
    for (const std::string& raw : ids) {
        // A blank id would join unrelated messages into one conversation.
        std::string id = text::trimmedWhitespaceAndNewlines(raw);
        if (id.empty() || !seen.insert(id).second) continue;
        out.push_back(std::move(id));
    }
}

// Touches no store state, so several threads can run it at once. An item without a header is
// parsed as an empty one and still yields a row, with empty text fields and the date and flags the
// server sent.
IncomingHeader parseItem(const IMAPFetched& item, double now) {
    IncomingHeader h;
    h.uid = item.uid;
    MIMEHeaders headers(item.header ? std::string_view(*item.header) : std::string_view());
    h.messageID = Store::messageID(headers);
    std::unordered_set<std::string> seen;
    // References must come first: it lists the oldest message first, and both the key lookup and
    // its fallback prefer the front of the list.
    appendIDs(h.references, seen, headers.messageIDs("References"));
    appendIDs(h.references, seen, headers.messageIDs("In-Reply-To"));
    h.refs = text::join(h.references, " ");

    // Decoded before trimming, so blanks that come out of the encoded words are removed too.
    h.subject = text::trimmedWhitespaceAndNewlines(decodeEncodedWords(headers.raw("Subject").value_or("")));
    auto fromList = headers.addresses("From");
    std::optional<Address> from;
    // Only the first From address counts. Without one, from stays empty for classify, while h.from
    // is an empty address.
    if (!fromList.empty()) from = h.from = fromList.front();
    auto to = headers.addresses("To");
    auto cc = headers.addresses("Cc");
    h.toJSON = storerows::encodeAddresses(to);
    h.ccJSON = storerows::encodeAddresses(cc);
    std::vector<std::string> pieces;
    for (const auto* list : {&to, &cc})
        for (const Address& a : *list) pieces.push_back(a.name + " " + a.email);
    h.recipientsText = text::join(pieces, " ");

    // The server's arrival date wins over the Date header, which the sender writes; the time of
    // parsing serves when neither is usable.
    if (item.internalDate) h.date = item.internalDate->secondsSince1970;
    else if (auto header = headers.raw("Date"); header && parseMailDate(*header))
        h.date = parseMailDate(*header)->secondsSince1970;
    else h.date = now;
    h.size = item.size.value_or(0);
    if (item.flags) {
        FlagSet f = readFlags(*item.flags);
        h.seen = f.seen;
        h.flagged = f.flagged;
        h.answered = f.answered;
    }
    // rfind with position 0 is a prefix test, so Multipart/Mixed; boundary=x counts and
    // multipart/alternative does not. The guess rests on the header alone.
    h.hasAttachments = text::asciiLower(headers.raw("Content-Type").value_or("")).rfind("multipart/mixed", 0) == 0;
    h.category = Store::classify(headers, from);
    h.unsubscribe = headers.raw("List-Unsubscribe");
    return h;
}

// Parses a batch before the store's lock is taken; a large batch is split over a few
// threads, since parsing costs about as much as inserting.
std::vector<IncomingHeader> parseItems(const std::vector<IMAPFetched>& items, double parsedAt) {
    constexpr std::size_t perThread = 1000;
    // One thread per full thousand items, at least one and at most half the cores plus one. With
    // 3500 items on 8 cores that is 3, under a ceiling of 5. hardware_concurrency may return 0,
    // which the inner max turns into 1.
    const std::size_t threads =
        std::clamp<std::size_t>(items.size() / perThread, 1, std::max(1u, std::thread::hardware_concurrency()) / 2 + 1);
    // Holds references to items and parsedAt, which outlive the workers: the futures are waited
    // for before this function returns, and one made by std::async also waits in its destructor if
    // an exception leaves early.
    auto parseRange = [&](std::size_t from, std::size_t to) {
        std::vector<IncomingHeader> out;
        out.reserve(to - from);
        for (std::size_t i = from; i < to; ++i)
            if (items[i].uid != 0) out.push_back(parseItem(items[i], parsedAt));
        return out;
    };
    if (threads == 1) return parseRange(0, items.size());
    // Rounded up so that no item is left over: 3500 items on 3 threads give a step of 1167 and
    // ranges of 1167, 1167 and 1166.
    const std::size_t step = (items.size() + threads - 1) / threads;
    std::vector<std::future<std::vector<IncomingHeader>>> parts;
    for (std::size_t from = step; from < items.size(); from += step)
        parts.push_back(std::async(std::launch::async, parseRange, from, std::min(items.size(), from + step)));
    // The calling thread parses the first range itself, so the workers start at step.
    std::vector<IncomingHeader> incoming = parseRange(0, std::min(items.size(), step));
    for (auto& part : parts) {
        // Collected in the order of the ranges, which keeps the items' order and so leaves a
        // parent ahead of its reply. An exception from a worker is thrown again here.
        auto more = part.get();
        std::move(more.begin(), more.end(), std::back_inserter(incoming));
    }
    return incoming;
}

// The conversation keys of stored messages that a batch refers to, read with one query
// rather than one per message. Messages of the batch join the table as they are stored,
// so a reply that follows its parent in the same batch still finds it. Where several
// stored messages match, any one's key may be taken, as with a per-message lookup.
class ConversationKeys {
public:
    // Gathers each referenced ID once and sends them as one JSON value. Where several rows share a
    // message ID, emplace keeps the key that came first.
    ConversationKeys(Database& db, const std::string& accountID, const std::vector<IncomingHeader>& incoming) {
        std::vector<std::string> referenced;
        for (const IncomingHeader& h : incoming)
            for (const std::string& id : h.references)
                if (wanted_.insert(id).second) referenced.push_back(id);
        if (referenced.empty()) return;
        db.each("SELECT message_id, thread_key FROM messages WHERE account_id = ? AND message_id IN "
                "(SELECT value FROM json_each(?))",
                {accountID, storerows::jsonArray(referenced)},
                [&](const DBRow& row) { keys_.emplace(row.text(0), row.text(1)); });
    }

    // The key of the first referenced message that is known.
    std::optional<std::string> find(const std::vector<std::string>& references) const {
        // The order of the references decides, not the order in which the rows were read.
        for (const std::string& id : references)
            if (auto it = keys_.find(id); it != keys_.end()) return it->second;
        return std::nullopt;
    }

    // Called after a row has really been inserted. IDs that nothing in the batch refers to are
    // skipped, since find would not be asked for them, and a key already known is not replaced.
    void stored(const std::string& messageID, const std::string& key) {
        if (!messageID.empty() && wanted_.count(messageID)) keys_.emplace(messageID, key);
    }

private:
    // Every message ID the batch refers to, whether stored or not.
    std::unordered_set<std::string> wanted_;
    // Message ID to conversation key, for the wanted IDs known so far.
    std::unordered_map<std::string, std::string> keys_;
};

}  // namespace

// Takes the first ID that is not blank. An empty result means the message has none, and
// ingestHeaders then needs another source for its key.
std::string Store::messageID(const MIMEHeaders& headers) {
    for (const auto& id : headers.messageIDs("Message-ID")) {
        std::string trimmed = text::trimmedWhitespaceAndNewlines(id);
        if (!trimmed.empty()) return trimmed;
    }
    return {};
}

std::vector<MessageSummary> Store::insertHeaders(const Folder& folder, const std::vector<IMAPFetched>& items) {
    return ingestHeaders(folder, items, true).second;
}

// For callers that need only the count: the new rows are not read back as summaries.
std::size_t Store::storeHeaders(const Folder& folder, const std::vector<IMAPFetched>& items) {
    return ingestHeaders(folder, items, false).first;
}

// Parses without the lock, stores everything in one transaction, reads back if asked, and
// announces the change once the lock is free. The count covers new rows only; if there are none,
// nothing is announced.
std::pair<std::size_t, std::vector<MessageSummary>> Store::ingestHeaders(const Folder& folder,
                                                                         const std::vector<IMAPFetched>& items,
                                                                         bool readBack) {
    const std::vector<IncomingHeader> incoming = parseItems(items, now());

    std::vector<MessageSummary> stored;
    std::size_t added = 0;
    {
        Lock lock(mutex_);
        std::vector<std::int64_t> newIDs;
        // Message rows, full-text rows and the id mark are committed together or not at all. A
        // return in here leaves only the lambda; newIDs is then empty and the function ends
        // without a notice.
        db_->transaction([&] {
            // Headers fetched under the UIDVALIDITY the caller read go in only while the
            // folder is still numbered so: a folder renumbered meanwhile gives their UIDs
            // to other messages.
            if (folder.uidValidity != 0 &&
                db_->query("SELECT 1 FROM folders WHERE id = ? AND uid_validity = ?", {folder.id, folder.uidValidity},
                           [](const DBRow&) { return true; })
                    .empty())
                return;
            ConversationKeys keys(*db_, folder.accountID, incoming);
            // Row ids are never given twice: the window and the reader hold messages by id,
            // and a new message under a deleted one's id would be shown as that one.
            std::int64_t nextID = 1;
            // Takes the larger of the highest id present and the highest ever recorded: with 40
            // present and 52 recorded, the next id is 53.
            db_->each("SELECT MAX(COALESCE((SELECT MAX(id) FROM messages), 0), "
                      "COALESCE((SELECT highest FROM row_ids WHERE name = 'messages'), 0))",
                      {}, [&](const DBRow& row) { nextID = row.integer(0) + 1; });
            for (const IncomingHeader& h : incoming) {
                std::string key;
                if (!h.references.empty()) {
                    // A known referenced message passes on its key. If none is known, the first
                    // reference becomes the key, so a parent a that arrives later without
                    // references, and so gets its own ID a as key, still joins its replies.
                    key = keys.find(h.references).value_or(h.references.front());
                } else if (!h.messageID.empty()) {
                    key = h.messageID;
                } else {
                    // Nothing links this message to others, so it gets a key of its own from
                    // folder and UID, such as x-7-120.
                    key = "x-" + std::to_string(folder.id) + "-" + std::to_string(h.uid);
                }
                int changed = db_->run(
                    "INSERT OR IGNORE INTO messages (id, account_id, folder_id, uid, message_id, thread_key, subject, "
                    "from_name, from_addr, to_json, cc_json, refs, date, size, seen, flagged, answered, "
                    "has_attachments, category, unsubscribe) "
                    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                    {nextID, folder.accountID, folder.id, h.uid, h.messageID, key, h.subject, h.from.name, h.from.email,
                     h.toJSON, h.ccJSON, h.refs, DBValue::real(h.date), h.size, h.seen ? 1 : 0,
                     h.flagged ? 1 : 0, h.answered ? 1 : 0, h.hasAttachments ? 1 : 0, rawValue(h.category),
                     DBValue::optional(h.unsubscribe)});
                if (changed == 0) continue;  // the folder holds this UID already
                keys.stored(h.messageID, key);
                // Counts on only after a real insert, so ignored duplicates use up no id and
                // nextID - 1 is the last one given.
                const std::int64_t id = nextID++;
                newIDs.push_back(id);
                // The full-text row shares the message's id, which ties a search hit to its
                // message. Only headers are known at this point, so the body is empty.
                db_->run("INSERT INTO messages_fts (rowid, subject, sender, recipients, body) VALUES (?, ?, ?, ?, '')",
                         {id, h.subject, h.from.name + " " + h.from.email, h.recipientsText});
            }
            // Written in the same transaction as the rows, so the mark cannot fall behind ids
            // already given out.
            if (!newIDs.empty())
                db_->run("INSERT OR REPLACE INTO row_ids (name, highest) VALUES ('messages', ?)", {nextID - 1});
        });
        if (newIDs.empty()) return {};
        // Read under the same lock as the insert, so no other user of the store can change the
        // rows in between.
        if (readBack) stored = messagesLocked(newIDs);
        added = newIDs.size();
    }
    postStoreChanged();
    return {added, std::move(stored)};
}

// UIDs named by queued operations with an empty targets field. The same UID may appear more than
// once, so the callers turn the list into a set.
std::vector<std::uint32_t> Store::pendingUIDsLocked(std::int64_t folderID) {
    std::vector<std::uint32_t> out;
    db_->each("SELECT uids FROM ops WHERE folder_id = ? AND targets = ''", {folderID}, [&](const DBRow& row) {
        auto uids = storerows::decodeUIDs(row.text(0));
        out.insert(out.end(), uids.begin(), uids.end());
    });
    return out;
}

// Makes the stored rows of a UID range match the server's flags and tells whether a message row
// changed. With deleteUnlisted, absence from the map means deletion, so the map must then list
// everything the server holds in the range.
bool Store::followServerLocked(std::int64_t folderID, UIDRange range,
                               const std::map<std::uint32_t, std::vector<std::string>>& serverFlags,
                               bool deleteUnlisted) {
    std::map<std::uint32_t, FlagSet> server;
    for (const auto& [uid, flags] : serverFlags) server.emplace(uid, readFlags(flags));
    bool changed = false;
    db_->transaction([&] {
        struct Local {
            std::int64_t id;
            std::uint32_t uid;
            bool seen, flagged, answered;
        };
        auto rows = db_->query(
            "SELECT id, uid, seen, flagged, answered FROM messages WHERE folder_id = ? AND uid BETWEEN ? AND ?",
            {folderID, range.lower, range.upper}, [](const DBRow& row) {
                return Local{row.integer(0), static_cast<std::uint32_t>(row.integer(1)), row.boolean(2),
                             row.boolean(3), row.boolean(4)};
            });
        auto pendingList = pendingUIDsLocked(folderID);
        std::unordered_set<std::uint32_t> pending(pendingList.begin(), pendingList.end());
        for (const Local& local : rows) {
            if (pending.count(local.uid)) continue;  // a queued change still waits for the server
            auto it = server.find(local.uid);
            if (it != server.end()) {
                const FlagSet& f = it->second;
                // Writes only on a real difference, so an unchanged folder costs no updates and
                // its callers post no change.
                if (f.seen != local.seen || f.flagged != local.flagged || f.answered != local.answered) {
                    db_->run("UPDATE messages SET seen = ?, flagged = ?, answered = ? WHERE id = ?",
                             {f.seen ? 1 : 0, f.flagged ? 1 : 0, f.answered ? 1 : 0, local.id});
                    changed = true;
                }
            } else if (deleteUnlisted) {
                deleteMessagesLocked("id = ?", {local.id});
                changed = true;
            }
        }
        // Without deleteUnlisted the map may be partial, so a missing UID says nothing about
        // failures either.
        if (!deleteUnlisted) return;
        // A message the server no longer has needs no record of failed fetches either.
        auto failed = db_->query("SELECT uid FROM header_failures WHERE folder_id = ? AND uid BETWEEN ? AND ?",
                                 {folderID, range.lower, range.upper},
                                 [](const DBRow& row) { return static_cast<std::uint32_t>(row.integer(0)); });
        for (std::uint32_t uid : failed)
            if (!server.count(uid)) db_->run("DELETE FROM header_failures WHERE folder_id = ? AND uid = ?", {folderID, uid});
    });
    return changed;
}

// Needs the server's complete listing for the range: an empty map deletes every stored message in
// it, apart from those with a queued change.
void Store::reconcile(std::int64_t folderID, UIDRange range,
                      const std::map<std::uint32_t, std::vector<std::string>>& serverFlags) {
    bool changed;
    {
        Lock lock(mutex_);
        changed = followServerLocked(folderID, range, serverFlags, true);
    }
    if (changed) postStoreChanged();
}

void Store::takeFlags(std::int64_t folderID, const std::map<std::uint32_t, std::vector<std::string>>& serverFlags) {
    // The range below is built from the first and last entries, which an empty map does not have.
    if (serverFlags.empty()) return;
    bool changed;
    {
        Lock lock(mutex_);
        // The map is sorted by UID, so its ends span the range: flags for 5 and 90 read the rows 5
        // to 90, and those not listed are left alone.
        changed = followServerLocked(folderID, {serverFlags.begin()->first, serverFlags.rbegin()->first}, serverFlags,
                                     false);
    }
    if (changed) postStoreChanged();
}

// Deletes exactly what the server reported as gone; a range may also cover UIDs that were never
// stored. Messages with a queued change are kept, as in followServerLocked.
void Store::forgetVanished(std::int64_t folderID, const std::vector<UIDRange>& vanished) {
    if (vanished.empty()) return;
    bool changed = false;
    {
        Lock lock(mutex_);
        db_->transaction([&] {
            auto pendingList = pendingUIDsLocked(folderID);
            const std::unordered_set<std::uint32_t> pending(pendingList.begin(), pendingList.end());
            for (const UIDRange& range : vanished) {
                auto ids = db_->query("SELECT id, uid FROM messages WHERE folder_id = ? AND uid BETWEEN ? AND ?",
                                      {folderID, range.lower, range.upper}, [](const DBRow& row) {
                                          return std::pair(row.integer(0), static_cast<std::uint32_t>(row.integer(1)));
                                      });
                for (const auto& [id, uid] : ids) {
                    if (pending.count(uid)) continue;
                    deleteMessagesLocked("id = ?", {id});
                    changed = true;
                }
            }
        });
    }
    if (changed) postStoreChanged();
}

// Gives the lowest and highest of the next count stored UIDs under below, which is itself
// excluded. With 3, 5, 9 and 12 stored, below 12 and count 2 give 5 to 9; passing 5 next moves
// further down.
std::optional<Store::UIDRange> Store::sliceBelow(std::int64_t folderID, std::uint32_t below, std::int64_t count) {
    Lock lock(mutex_);
    try {
        auto rows = db_->query(
            "SELECT MIN(uid), MAX(uid), COUNT(*) FROM (SELECT uid FROM messages WHERE folder_id = ? AND uid < ? "
            "ORDER BY uid DESC LIMIT ?)",
            {folderID, below, count}, [](const DBRow& row) {
                return std::tuple(row.integer(0), row.integer(1), row.integer(2));
            });
        // An aggregate query returns a row even when nothing matches, so the count, not the
        // absence of rows, shows an empty slice.
        if (rows.empty() || std::get<2>(rows.front()) == 0) return std::nullopt;
        return UIDRange{static_cast<std::uint32_t>(std::get<0>(rows.front())),
                        static_cast<std::uint32_t>(std::get<1>(rows.front()))};
    } catch (const DBError&) {
        return std::nullopt;
    }
}

// Starts a UID at one failure, adds one on each later call while keeping just the latest error,
// and returns the new total.
std::int64_t Store::recordHeaderFailure(std::int64_t folderID, std::uint32_t uid, const std::string& error) {
    Lock lock(mutex_);
    db_->run("INSERT INTO header_failures (folder_id, uid, failures, error) VALUES (?, ?, 1, ?) "
             "ON CONFLICT(folder_id, uid) DO UPDATE SET failures = failures + 1, error = excluded.error",
             {folderID, uid, error});
    std::int64_t failures = 0;
    db_->each("SELECT failures FROM header_failures WHERE folder_id = ? AND uid = ?", {folderID, uid},
              [&](const DBRow& row) { failures = row.integer(0); });
    return failures;
}

// UIDs whose recorded failures have reached maxFetchFailures; a count equal to the limit is
// enough.
std::set<std::uint32_t> Store::unservableUIDs(std::int64_t folderID) {
    Lock lock(mutex_);
    std::set<std::uint32_t> out;
    try {
        db_->each("SELECT uid FROM header_failures WHERE folder_id = ? AND failures >= ?", {folderID, maxFetchFailures},
                  [&](const DBRow& row) { out.insert(static_cast<std::uint32_t>(row.integer(0))); });
    } catch (const DBError&) {
        return {};
    }
    return out;
}

// Includes from itself. A database error gives an empty set, the same answer as for a folder with
// nothing stored from there on.
std::set<std::uint32_t> Store::knownUIDs(std::int64_t folderID, std::uint32_t from) {
    Lock lock(mutex_);
    std::set<std::uint32_t> out;
    try {
        db_->each("SELECT uid FROM messages WHERE folder_id = ? AND uid >= ?", {folderID, from},
                  [&](const DBRow& row) { out.insert(static_cast<std::uint32_t>(row.integer(0))); });
    } catch (const DBError&) {
        return {};
    }
    return out;
}

}  // namespace nimbra
