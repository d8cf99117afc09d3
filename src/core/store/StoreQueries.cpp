// The read side: messages by id, the copies and the conversation of a thread, the thread
// lists of every mailbox scope and the unread counts.
#include <algorithm>
#include <array>
#include <map>

#include "store/Store.h"
#include "store/StoreRows.h"

namespace nimbra {
namespace {

// Which copy of a message a conversation shows: earlier is better.
int rolePreference(FolderRole role) {
    constexpr std::array<FolderRole, 8> order{FolderRole::inbox,   FolderRole::sent, FolderRole::drafts,
                                              FolderRole::archive, FolderRole::other, FolderRole::all,
                                              FolderRole::junk,    FolderRole::trash};
    for (std::size_t i = 0; i < order.size(); ++i)
        if (order[i] == role) return static_cast<int>(i);
    return static_cast<int>(order.size());
}

// The snooze filter of the inbox lists; `now` is bound, never written into the text,
// so each scope keeps one cached statement.
const char* const notSnoozed = "(m.snoozed_until IS NULL OR m.snoozed_until <= ?)";

}  // namespace

std::vector<MessageSummary> Store::messagesLocked(const std::vector<std::int64_t>& ids) {
    if (ids.empty()) return {};
    try {
        return db_->query(std::string("SELECT ") + storerows::messageColumns +
                              " FROM messages m JOIN folders f ON f.id = m.folder_id "
                              "WHERE m.id IN (SELECT value FROM json_each(?)) ORDER BY m.date",
                          {storerows::jsonArray(ids)}, storerows::readMessage);
    } catch (const DBError&) {
        return {};
    }
}

std::vector<MessageSummary> Store::messages(const std::vector<std::int64_t>& ids) {
    Lock lock(mutex_);
    return messagesLocked(ids);
}

std::vector<MessageSummary> Store::allCopiesLocked(const std::string& accountID, const std::string& threadKey) {
    try {
        return db_->query(std::string("SELECT ") + storerows::messageColumns +
                              " FROM messages m JOIN folders f ON f.id = m.folder_id "
                              "WHERE m.account_id = ? AND m.thread_key = ? AND m.hidden = 0 ORDER BY m.date, m.uid",
                          {accountID, threadKey}, storerows::readMessage);
    } catch (const DBError&) {
        return {};
    }
}

std::vector<MessageSummary> Store::allCopies(const std::string& accountID, const std::string& threadKey) {
    Lock lock(mutex_);
    return allCopiesLocked(accountID, threadKey);
}

std::vector<MessageSummary> Store::conversation(const std::string& accountID, const std::string& threadKey,
                                                bool includeDeleted) {
    std::vector<MessageSummary> copies;
    {
        Lock lock(mutex_);
        copies = allCopiesLocked(accountID, threadKey);
    }
    // One card per message: its copies (MessageSummary::messageKey) are shown by the one in
    // the best folder, at the place of the earliest.
    std::vector<MessageSummary> kept;
    std::map<std::int64_t, std::size_t> cardOf;  // message key -> its card in `kept`
    for (MessageSummary& copy : copies) {
        if (!includeDeleted && (copy.folderRole == FolderRole::trash || copy.folderRole == FolderRole::junk))
            continue;
        const auto [card, isNew] = cardOf.try_emplace(copy.messageKey(), kept.size());
        if (isNew) {
            kept.push_back(std::move(copy));
            continue;
        }
        MessageSummary& shown = kept[card->second];
        if (rolePreference(copy.folderRole) < rolePreference(shown.folderRole)) shown = std::move(copy);
    }
    return kept;
}

std::optional<ThreadSummary> Store::thread(const std::string& accountID, const std::string& threadKey) {
    Lock lock(mutex_);
    auto rows = threadsLocked(MailboxScope::role(FolderRole::inbox), std::nullopt, 1,
                              std::make_pair(accountID, threadKey));
    if (rows.empty()) return std::nullopt;
    return std::move(rows.front());
}

std::vector<ThreadSummary> Store::threads(const MailboxScope& scope, std::optional<MailCategory> category,
                                          std::int64_t limit) {
    Lock lock(mutex_);
    return threadsLocked(scope, category, limit, std::nullopt);
}

std::vector<ThreadSummary> Store::threadsLocked(const MailboxScope& scope, std::optional<MailCategory> category,
                                                std::int64_t limit,
                                                const std::optional<std::pair<std::string, std::string>>& only) {
    const double current = now();
    std::vector<std::string> inner{"m.hidden = 0"};
    std::vector<std::string> outer;
    DBValues innerValues, outerValues;
    bool byPriority = false;
    bool byThread = false;

    if (only) {
        inner.push_back("m.account_id = ? AND m.thread_key = ? AND f.role NOT IN ('trash', 'junk')");
        innerValues.push_back(only->first);
        innerValues.push_back(only->second);
    } else if (auto* role = std::get_if<MailboxScope::Role>(&scope.value)) {
        if (role->role == FolderRole::archive || role->role == FolderRole::all) {
            inner.push_back("f.role IN ('archive', 'all')");
        } else {
            inner.push_back("f.role = ?");
            innerValues.push_back(rawValue(role->role));
            if (role->role == FolderRole::inbox) {
                inner.push_back(notSnoozed);
                innerValues.push_back(DBValue::real(current));
            }
        }
        if (role->accountID) {
            inner.push_back("m.account_id = ?");
            innerValues.push_back(*role->accountID);
        }
    } else if (auto* folder = std::get_if<MailboxScope::InFolder>(&scope.value)) {
        inner.push_back("m.folder_id = ?");
        innerValues.push_back(folder->folderID);
    } else if (auto* flagged = std::get_if<MailboxScope::Flagged>(&scope.value)) {
        inner.push_back("m.flagged = 1 AND f.role NOT IN ('trash', 'junk')");
        if (flagged->accountID) {
            inner.push_back("m.account_id = ?");
            innerValues.push_back(*flagged->accountID);
        }
    } else if (std::holds_alternative<MailboxScope::Snoozed>(scope.value)) {
        inner.push_back("m.snoozed_until > ?");
        innerValues.push_back(DBValue::real(current));
    } else {  // needs reply
        inner.push_back("f.role = 'inbox'");
        inner.push_back(notSnoozed);
        innerValues.push_back(DBValue::real(current));
        outer.push_back("g.label IN ('needs_reply', 'needs_action')");
        // Only triaged threads can qualify: group just those.
        inner.push_back("(m.account_id, m.thread_key) IN (SELECT account_id, thread_key FROM triage "
                        "WHERE label IN ('needs_reply', 'needs_action'))");
        byPriority = true;
    }
    if (category) {
        outer.push_back("t.category = ?");
        outerValues.push_back(rawValue(*category));
    }
    if (!only) {
        // Narrow the grouped query to the threads the list can show.
        std::optional<ThreadKeys> candidates;
        try {
            candidates = candidateThreadsLocked(scope, category, limit, current);
        } catch (const DBError&) {
            return {};
        }
        if (candidates) {
            if (candidates->empty()) return {};
            std::string pairs = "[";
            for (std::size_t i = 0; i < candidates->size(); ++i) {
                if (i) pairs += ',';
                pairs += storerows::jsonArray(std::vector<std::string>{(*candidates)[i].first, (*candidates)[i].second});
            }
            pairs += "]";
            inner.push_back("(m.account_id, m.thread_key) IN "
                            "(SELECT json_extract(value, '$[0]'), json_extract(value, '$[1]') FROM json_each(?))");
            innerValues.push_back(pairs);
            byThread = true;
        }
    }

    std::string sql =
        storerows::threadQueryHead("MAX(COALESCE(m.snoozed_until, m.date) + (m.uid % 1000) / 1000000.0)", byThread);
    for (std::size_t i = 0; i < inner.size(); ++i) sql += (i ? " AND " : "") + inner[i];
    sql += storerows::threadGroupTail;
    for (std::size_t i = 0; i < outer.size(); ++i) sql += (i ? " AND " : "WHERE ") + outer[i];
    sql += byPriority ? "\nORDER BY g.priority DESC, t.latest DESC LIMIT ?" : "\nORDER BY t.latest DESC LIMIT ?";

    DBValues values = std::move(innerValues);
    values.insert(values.end(), outerValues.begin(), outerValues.end());
    values.push_back(limit);
    try {
        return db_->query(sql, values, storerows::readThread);
    } catch (const DBError&) {
        return {};
    }
}

std::map<std::string, std::int64_t> Store::unreadCounts() {
    Lock lock(mutex_);
    std::map<std::string, std::int64_t> out;
    try {
        // Inbox folders first, then only their unread visible rows through the partial index,
        // which answers alone (left to itself the planner walks every message in account order).
        db_->each("SELECT f.account_id, COUNT(DISTINCT m.thread_key) FROM folders f "
                  "CROSS JOIN messages m INDEXED BY messages_unseen ON m.folder_id = f.id "
                  "WHERE f.role = 'inbox' AND m.seen = 0 AND m.hidden = 0 AND "
                  "(m.snoozed_until IS NULL OR m.snoozed_until <= ?) GROUP BY f.account_id",
                  {DBValue::real(now())}, [&](const DBRow& row) { out[row.text(0)] = row.integer(1); });
    } catch (const DBError&) {
        return {};
    }
    return out;
}

}  // namespace nimbra
