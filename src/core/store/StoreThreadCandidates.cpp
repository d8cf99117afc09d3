// Finding the threads a list will show without grouping every message of the mailbox.
//
// A thread list orders threads by their newest admitted message. Walking the admitted
// messages newest first, the first message met of each thread is that thread's newest,
// so the first `limit` threads met are the list. Each folder's messages are read newest
// first through the (folder_id, date) index, a page at a time, and merged; messages that
// carry a snooze time sort by it instead of their date and come from the small index of
// snoozed messages. The grouped query then summarises only these threads.
#include <unordered_map>

#include "store/Store.h"
#include "store/StoreRows.h"

namespace nimbra {
namespace {

// Sort times differ from the exact thread time by the UID fraction, under a millisecond.
constexpr double tieWindow = 0.001;
constexpr std::int64_t pageSize = 512;

struct Candidate {
    double key = 0;  // date, or the snooze time
    std::int64_t id = 0;
    std::string accountID, threadKey, category;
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
        return Candidate{row.real(0), row.integer(1), row.text(2), row.text(3), row.text(4)};
    };
    std::vector<Stream> streams;
    {
        Stream snoozed;
        std::string sql = std::string("SELECT m.snoozed_until, m.id, m.account_id, m.thread_key, m.category "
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
            "SELECT m.date, m.id, m.account_id, m.thread_key, m.category FROM messages m "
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

    struct Seen {
        double firstKey;
        bool candidate;
    };
    std::unordered_map<std::string, Seen> seen;
    ThreadKeys out;
    std::int64_t sure = 0;
    std::optional<double> stopBelow;
    for (;;) {
        Stream* best = nullptr;
        for (Stream& s : streams) {
            refill(s);
            if (s.next >= s.buffer.size()) continue;
            if (!best || s.buffer[s.next].key > best->buffer[best->next].key) best = &s;
        }
        if (!best) break;
        const Candidate& row = best->buffer[best->next++];
        if (stopBelow && row.key < *stopBelow) break;
        std::string identity = row.accountID + '\n' + row.threadKey;
        auto [it, inserted] = seen.emplace(identity, Seen{row.key, false});
        if (inserted) {
            // The first message met is the thread's newest, the one the list describes.
            if (!category || row.category == rawValue(*category)) {
                it->second.candidate = true;
                out.emplace_back(row.accountID, row.threadKey);
                if (++sure == limit) stopBelow = row.key - tieWindow;
            }
        } else if (!it->second.candidate && row.key > it->second.firstKey - tieWindow) {
            // Too close to tell which message is the newest: let the grouped query decide.
            it->second.candidate = true;
            out.emplace_back(row.accountID, row.threadKey);
        }
    }
    return out;
}

}  // namespace nimbra
