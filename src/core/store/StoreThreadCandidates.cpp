// Finding the threads a list will show without grouping every message of the mailbox.
//
// A thread list orders threads by their newest admitted message, where a message's time
// is its date (or snooze time) plus its UID modulo 1,000 in millionths of a second, and
// the message holding that maximum decides the thread's category. Walking the admitted
// messages newest first by date, a thread's newest message lies within a millisecond of
// the first of its messages met; once the walk has gone further down, nothing it still
// meets can change that thread. Each folder's messages are read newest first through the
// (folder_id, date) index, a page at a time, and merged; messages that carry a snooze
// time sort by it instead of their date and come from the small index of snoozed
// messages. The walk stops once `limit` settled threads of the asked category are known;
// every thread not yet settled is handed on too, and the grouped query then summarises
// only these threads, so the list is exactly the one grouping every message would give.
#include <deque>
#include <unordered_map>
#include <unordered_set>

#include "store/Store.h"
#include "store/StoreRows.h"

namespace nimbra {
namespace {

// A message's list time exceeds its sort key by the UID fraction, under a millisecond;
// the window leaves room for rounding besides.
constexpr double tieWindow = 0.002;
// List times closer than this may round to the same value: either message may then be
// the one the grouped query takes.
constexpr double sameTime = 0.000001;
constexpr std::int64_t pageSize = 512;

struct Candidate {
    double key = 0;  // date, or the snooze time
    std::int64_t id = 0;
    std::string accountID, threadKey, category;
    std::int64_t uid = 0;

    // The time the grouped query orders by.
    double listTime() const { return key + static_cast<double>(uid % 1000) / 1000000.0; }
};

// What the walk knows of one thread.
struct ThreadSeen {
    double firstKey = 0;   // sort key of the first message met: the largest of the thread
    double latest = 0;     // the largest list time met so far
    std::string category;  // of the message holding `latest`
    bool ambiguous = false;  // two messages of different categories share `latest`
};

// One source of messages in decreasing key order.
struct Stream {
    std::int64_t folderID = 0;  // 0 for the snoozed messages, which are read at once
    std::vector<Candidate> buffer;
    std::size_t next = 0;
    bool exhausted = false;
};

}  // namespace

std::optional<Store::ThreadKeys> Store::candidateThreadsLocked(const MailboxScope& scope,
                                                                std::optional<MailCategory> category,
                                                                std::int64_t limit, double now) {
    if (limit <= 0) return ThreadKeys{};
    // The folders whose messages the scope admits, and which snoozed messages count.
    std::string folderSQL;
    DBValues folderValues;
    const char* snoozedCondition = "m.snoozed_until IS NOT NULL";
    bool dateStreams = true;
    if (auto* role = std::get_if<MailboxScope::Role>(&scope.value)) {
        if (role->role == FolderRole::archive || role->role == FolderRole::all) {
            folderSQL = "SELECT id FROM folders WHERE role IN ('archive', 'all')";
        } else {
            folderSQL = "SELECT id FROM folders WHERE role = ?";
            folderValues.push_back(rawValue(role->role));
            if (role->role == FolderRole::inbox) snoozedCondition = "m.snoozed_until <= ?";
        }
        if (role->accountID) {
            folderSQL += " AND account_id = ?";
            folderValues.push_back(*role->accountID);
        }
    } else if (auto* folder = std::get_if<MailboxScope::InFolder>(&scope.value)) {
        folderSQL = "SELECT id FROM folders WHERE id = ?";
        folderValues.push_back(folder->folderID);
    } else if (std::holds_alternative<MailboxScope::Snoozed>(scope.value)) {
        snoozedCondition = "m.snoozed_until > ?";
        dateStreams = false;
    } else {
        return std::nullopt;  // flagged and needs-reply lists hold few messages: grouped directly
    }

    std::vector<std::int64_t> folderIDs;
    if (dateStreams)
        folderIDs = db_->query(folderSQL, folderValues, [](const DBRow& row) { return row.integer(0); });

    auto readCandidate = [](const DBRow& row) {
        return Candidate{row.real(0), row.integer(1), row.text(2), row.text(3), row.text(4), row.integer(5)};
    };
    std::vector<Stream> streams;
    {
        Stream snoozed;
        std::string sql = std::string("SELECT m.snoozed_until, m.id, m.account_id, m.thread_key, m.category, m.uid "
                                      "FROM messages m INDEXED BY messages_snoozed "
                                      "WHERE m.snoozed_until IS NOT NULL AND ") +
                          snoozedCondition + " AND m.hidden = 0";
        DBValues values;
        if (std::string_view(snoozedCondition).find('?') != std::string_view::npos) values.push_back(DBValue::real(now));
        if (dateStreams) {
            sql += " AND m.folder_id IN (SELECT value FROM json_each(?))";
            values.push_back(storerows::jsonArray(folderIDs));
        }
        sql += " ORDER BY m.snoozed_until DESC, m.id DESC";
        snoozed.buffer = db_->query(sql, values, readCandidate);
        snoozed.exhausted = true;
        streams.push_back(std::move(snoozed));
    }
    for (std::int64_t id : folderIDs) streams.push_back(Stream{id, {}, 0, false});

    auto refill = [&](Stream& s) {
        if (s.exhausted || s.next < s.buffer.size()) return;
        DBValues values{s.folderID};
        std::string sql =
            "SELECT m.date, m.id, m.account_id, m.thread_key, m.category, m.uid FROM messages m "
            "WHERE m.folder_id = ? AND m.hidden = 0 AND m.snoozed_until IS NULL";
        if (!s.buffer.empty()) {
            sql += " AND (m.date, m.id) < (?, ?)";
            values.push_back(DBValue::real(s.buffer.back().key));
            values.push_back(s.buffer.back().id);
        }
        sql += " ORDER BY m.date DESC, m.id DESC LIMIT ?";
        values.push_back(pageSize);
        s.buffer = db_->query(sql, values, readCandidate);
        s.next = 0;
        if (static_cast<std::int64_t>(s.buffer.size()) < pageSize) s.exhausted = true;
    };

    const std::string wanted = category ? rawValue(*category) : std::string();
    std::unordered_map<std::string, ThreadSeen> seen;
    std::vector<std::pair<std::string, ThreadKeys::value_type>> met;  // identity and keys, in walk order
    std::deque<std::string> unsettled;  // identities in walk order, so by falling first key
    std::int64_t settledWanted = 0;
    // A thread is settled once the walk is below its first key by more than the window:
    // every later message has a smaller list time than the one already met.
    auto settleAbove = [&](double key) {
        while (!unsettled.empty()) {
            const ThreadSeen& t = seen.at(unsettled.front());
            if (!(t.firstKey - tieWindow > key)) break;
            if (!t.ambiguous && (!category || t.category == wanted)) ++settledWanted;
            unsettled.pop_front();
        }
    };
    for (;;) {
        Stream* best = nullptr;
        for (Stream& s : streams) {
            refill(s);
            if (s.next >= s.buffer.size()) continue;
            if (!best || s.buffer[s.next].key > best->buffer[best->next].key) best = &s;
        }
        if (!best) break;
        const Candidate& row = best->buffer[best->next++];
        settleAbove(row.key);
        if (settledWanted >= limit) break;
        std::string identity = row.accountID + '\n' + row.threadKey;
        const double time = row.listTime();
        auto [it, inserted] = seen.try_emplace(identity, ThreadSeen{row.key, time, row.category, false});
        if (inserted) {
            unsettled.push_back(identity);
            met.emplace_back(std::move(identity), ThreadKeys::value_type{row.accountID, row.threadKey});
            continue;
        }
        ThreadSeen& t = it->second;
        if (time > t.latest + sameTime) {
            t.latest = time;
            t.category = row.category;
            t.ambiguous = false;
        } else if (time >= t.latest - sameTime && row.category != t.category) {
            t.ambiguous = true;
            t.latest = std::max(t.latest, time);
        }
    }

    // Threads still unsettled may yet turn out to be of the asked category; settled ones
    // of another category cannot appear.
    const std::unordered_set<std::string> open(unsettled.begin(), unsettled.end());
    ThreadKeys out;
    for (auto& [identity, keys] : met) {
        const ThreadSeen& t = seen.at(identity);
        if (open.count(identity) || t.ambiguous || !category || t.category == wanted) out.push_back(std::move(keys));
    }
    return out;
}

}  // namespace nimbra
