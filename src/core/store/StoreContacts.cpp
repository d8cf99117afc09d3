// Mail by sender: correspondents, a sender's conversations, the inbox clean-up figures,
// old unopened offers and the muted senders.
#include <algorithm>

#include "platform/Json.h"
#include "platform/Text.h"
#include "store/Store.h"
#include "store/StoreRows.h"

namespace nimbra {
namespace {

// Most ids handed to one messagesLocked call; the up to 1000 ids of unopenedOffers go through as
// 400, 400 and 200.
constexpr std::size_t batchSize = 400;
// The setting that holds all muted addresses as one JSON array of strings, read by
// mutedSendersLocked and rewritten by setMuted.
const char* const mutedKey = "rules.mutedSenders";

}  // namespace

std::vector<Contact> Store::contacts(const std::string& matching, bool peopleOnly, std::int64_t limit) {
    std::vector<std::string> conditions{"hidden = 0", "from_addr != ''"};
    if (peopleOnly) conditions.push_back("category = 'people'");
    std::string trimmed = text::trimmed(matching);
    Lock lock(mutex_);
    DBValues values;
    std::vector<std::string> own;
    for (const Account& a : accountsLocked()) own.push_back(text::asciiLower(a.email));
    if (!own.empty()) {
        conditions.push_back("lower(from_addr) NOT IN (SELECT value FROM json_each(?))");
        // The whole list is bound as a single JSON value, so the statement needs one placeholder
        // however many accounts there are.
        values.push_back(storerows::jsonArray(own));
    }
    if (!trimmed.empty()) {
        // Matched literally: "%" and "_" typed by the user are no wildcards.
        conditions.push_back("(from_addr LIKE ? ESCAPE '\\' OR from_name LIKE ? ESCAPE '\\')");
        std::string pattern = storerows::containsPattern(trimmed);
        // Bound twice, once for the address and once for the name.
        values.push_back(pattern);
        values.push_back(pattern);
    }
    values.push_back(limit);
    try {
        return db_->query("SELECT lower(from_addr), MAX(from_name), COUNT(*), MAX(date) FROM messages\nWHERE " +
                              text::join(conditions, " AND ") +
                              "\nGROUP BY lower(from_addr) ORDER BY MAX(date) DESC LIMIT ?",
                          values, [](const DBRow& row) {
                              // Address takes the name first and then the email, the reverse of
                              // the column order. MAX(from_name) takes the name that sorts last,
                              // so a sender seen both with no name and as Ann is shown as Ann.
                              return Contact{Address{row.text(1), row.text(0)}, row.integer(2), Date{row.real(3)}};
                          });
    } catch (const DBError&) {
        return {};
    }
}

// Works in two steps under one lock: first the conversation keys, ordered by this sender's newest
// message in each, then one threadsLocked lookup per key. Keys that yield no row in the inbox
// scope are dropped, so the result can be shorter than the limit.
std::vector<ThreadSummary> Store::threads(const std::string& from, std::int64_t limit) {
    Lock lock(mutex_);
    std::vector<std::pair<std::string, std::string>> keys;
    try {
        keys = db_->query("SELECT account_id, thread_key FROM messages WHERE lower(from_addr) = ? AND hidden = 0\n"
                          "GROUP BY account_id, thread_key ORDER BY MAX(date) DESC LIMIT ?",
                          {text::asciiLower(from), limit},
                          [](const DBRow& row) { return std::make_pair(row.text(0), row.text(1)); });
    } catch (const DBError&) {
        return {};
    }
    std::vector<ThreadSummary> out;
    for (const auto& key : keys) {
        auto rows = threadsLocked(MailboxScope::role(FolderRole::inbox), std::nullopt, 1, key);
        if (!rows.empty()) out.push_back(std::move(rows.front()));
    }
    return out;
}

// One row per lower-cased inbox sender, the most frequent first and ties broken by the newest
// message. Without an account ID the figures span all accounts.
std::vector<SenderStat> Store::inboxSenders(const std::optional<std::string>& accountID, std::int64_t limit) {
    // Comparisons yield 0 or 1 in SQLite, so SUM counts the unread messages, MAX tells whether at
    // least one message can be unsubscribed from, and MIN is 1 only if every message is in
    // updates. Four updates and one people message give automated = false.
    std::string sql =
        "SELECT lower(m.from_addr), MAX(m.from_name), COUNT(*), SUM(m.seen = 0), MAX(m.date),\n"
        "       MAX(m.unsubscribe IS NOT NULL), MIN(m.category = 'updates')\n"
        "FROM messages m JOIN folders f ON f.id = m.folder_id\n"
        "WHERE f.role = 'inbox' AND m.hidden = 0 AND m.from_addr != ''";
    DBValues values;
    if (accountID) {
        sql += " AND m.account_id = ?";
        values.push_back(*accountID);
    }
    // Added last because GROUP BY has to follow the optional account condition, and the limit is
    // bound after the account for the same reason.
    sql += " GROUP BY lower(m.from_addr) ORDER BY COUNT(*) DESC, MAX(m.date) DESC LIMIT ?";
    values.push_back(limit);
    Lock lock(mutex_);
    try {
        return db_->query(sql, values, [](const DBRow& row) {
            SenderStat s;
            s.address = Address{row.text(1), row.text(0)};
            s.count = row.integer(2);
            s.unread = row.integer(3);
            s.latest = Date{row.real(4)};
            s.canUnsubscribe = row.boolean(5);
            s.automated = row.boolean(6);
            return s;
        });
    } catch (const DBError&) {
        return {};
    }
}

// Must run with the mutex held, since it calls messagesLocked and takes no lock itself. Batches
// are appended in the order of the ids; the order inside a batch is the one messagesLocked
// returns.
std::vector<MessageSummary> Store::messagesInBatches(const std::vector<std::int64_t>& ids) {
    std::vector<MessageSummary> out;
    for (std::size_t start = 0; start < ids.size(); start += batchSize) {
        // The end is capped at the list's size: 900 ids give the ranges 0 to 400, 400 to 800 and
        // 800 to 900.
        std::vector<std::int64_t> batch(ids.begin() + static_cast<std::ptrdiff_t>(start),
                                        ids.begin() + static_cast<std::ptrdiff_t>(std::min(ids.size(), start + batchSize)));
        auto loaded = messagesLocked(batch);
        out.insert(out.end(), std::make_move_iterator(loaded.begin()), std::make_move_iterator(loaded.end()));
    }
    return out;
}

std::vector<MessageSummary> Store::inboxMessages(const std::string& from, const std::optional<std::string>& accountID) {
    std::string sql = "SELECT m.id FROM messages m JOIN folders f ON f.id = m.folder_id\n"
                      "WHERE f.role = 'inbox' AND m.hidden = 0 AND lower(m.from_addr) = ?";
    // Folded to lower case because the query compares with lower(from_addr), which in SQLite
    // changes ASCII letters only, as asciiLower does.
    DBValues values{text::asciiLower(from)};
    if (accountID) {
        sql += " AND m.account_id = ?";
        values.push_back(*accountID);
    }
    Lock lock(mutex_);
    try {
        return messagesInBatches(db_->query(sql, values, [](const DBRow& row) { return row.integer(0); }));
    } catch (const DBError&) {
        return {};
    }
}

// Finds the oldest 1000 inbox messages that are unread, unflagged and older than the cutoff, in
// conversations triaged as noise or fyi. One read or flagged message of the conversation in the
// same folder rules out all of it, and a conversation without a triage row is dropped by the join.
std::vector<MessageSummary> Store::unopenedOffers(std::int64_t olderThanDays, Date now) {
    // 86400 seconds make a day, so 30 days put the cutoff 2,592,000 seconds before now.
    double cutoff = now.secondsSince1970 - static_cast<double>(olderThanDays) * 86400;
    Lock lock(mutex_);
    try {
        // Commas are put around the tag list so that only whole tags match: Promotion,Travel
        // becomes ,Promotion,Travel, and matches, while a tag Promotional does not.
        auto ids = db_->query(
            "SELECT m.id FROM messages m JOIN folders f ON f.id = m.folder_id\n"
            "JOIN triage g ON g.account_id = m.account_id AND g.thread_key = m.thread_key\n"
            "WHERE f.role = 'inbox' AND m.hidden = 0 AND m.seen = 0 AND m.flagged = 0 AND m.date < ?\n"
            "  AND g.label IN ('noise', 'fyi')\n"
            "  AND ((',' || g.tags || ',') LIKE '%,Promotion,%' OR (',' || g.tags || ',') LIKE '%,Newsletter,%')\n"
            "  AND NOT EXISTS (SELECT 1 FROM messages o WHERE o.account_id = m.account_id AND o.folder_id = m.folder_id\n"
            "                  AND o.thread_key = m.thread_key AND (o.seen = 1 OR o.flagged = 1))\n"
            "ORDER BY m.date LIMIT 1000",
            {DBValue::real(cutoff)}, [](const DBRow& row) { return row.integer(0); });
        return messagesInBatches(ids);
    } catch (const DBError&) {
        return {};
    }
}

// A missing setting, text that does not parse and a value that is not an array all read as nobody
// muted.
std::set<std::string> Store::mutedSendersLocked() {
    std::set<std::string> out;
    auto text = settingLocked(mutedKey);
    if (!text) return out;
    try {
        json::Json array = json::parse(*text);
        if (!array.is_array()) return {};
        // A non-string element makes get throw, and the handler then returns an empty set, not the
        // part read so far.
        for (const auto& element : array) out.insert(element.get<std::string>());
    } catch (...) {
        return {};
    }
    return out;
}

std::set<std::string> Store::mutedSenders() {
    Lock lock(mutex_);
    return mutedSendersLocked();
}

// Reads, changes and writes the list under one lock, so two calls at once cannot lose each other's
// change. Muting twice or unmuting an address that is not listed leaves the set as it was.
void Store::setMuted(bool muted, const std::string& sender) {
    std::string address = text::lowercased(sender);
    Lock lock(mutex_);
    std::set<std::string> set = mutedSendersLocked();
    if (muted) set.insert(address);
    else set.erase(address);
    std::string value = "[]";
    try {
        // The replace handler puts a substitute character where an address holds invalid UTF-8;
        // the default handler would throw there.
        value = json::Json(std::vector<std::string>(set.begin(), set.end()))
                    .dump(-1, ' ', false, json::Json::error_handler_t::replace);
    } catch (...) {
    }
    writeSettingLocked(mutedKey, value);
}

}  // namespace nimbra
