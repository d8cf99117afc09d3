// The search index after an upgrade. Tokenizing every stored text again takes seconds per
// ten thousand messages, so an index an earlier version made is not rebuilt while the store
// opens: it is set aside whole under a name of its own, a new index takes every write from
// then on, and the set-aside rows are carried into the new one a batch at a time by a
// background task. Each batch records how far it got in the same transaction, so a quit
// loses at most the batch under way. Searches read every index meanwhile.
#include <algorithm>
#include <charconv>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "store/SearchTokenizer.h"
#include "store/Store.h"

namespace nimbra {
namespace {

// The version of the tokenizer that made the current index.
constexpr std::string_view searchIndexVersionKey = "search.tokenizerVersion";
// Indexes set aside are named this and a number, the newest the highest.
constexpr std::string_view asidePrefix = "messages_fts_earlier";
// This and an index's name: the lowest row id carried from that index so far. The rows
// below it are still to carry; those from it up are in the current index or were dropped.
constexpr std::string_view carriedKeyPrefix = "search.carriedBelow.";

std::string searchIndexDefinition() {
    return "subject, sender, recipients, body, tokenize = '" + std::string(searchtokenizer::name) +
           " remove_diacritics 2', prefix = '2 3'";
}

// The number of an index set aside, from its name; none for any other table (its shadow
// tables included: "messages_fts_earlier1_data").
std::optional<int> asideNumber(std::string_view name) {
    if (!name.starts_with(asidePrefix)) return std::nullopt;
    name.remove_prefix(asidePrefix.size());
    int number = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), number);
    if (name.empty() || error != std::errc() || end != name.data() + name.size()) return std::nullopt;
    return number;
}

std::int64_t carriedBelow(const std::optional<std::string>& stored) {
    std::int64_t below = std::numeric_limits<std::int64_t>::max();
    if (stored) std::from_chars(stored->data(), stored->data() + stored->size(), below);
    return below;
}

// A row of `from` copied into the current index, unless the message is gone or the current
// index has its own row, which is newer.
std::string carrySQL(const std::string& from, std::string_view rows) {
    return "INSERT INTO messages_fts (rowid, subject, sender, recipients, body) "
           "SELECT rowid, subject, sender, recipients, body FROM " + from + " WHERE " + std::string(rows) +
           " AND EXISTS (SELECT 1 FROM messages WHERE messages.id = " + from + ".rowid) "
           "AND NOT EXISTS (SELECT 1 FROM messages_fts WHERE messages_fts.rowid = " + from + ".rowid)";
}

}  // namespace

void Store::openSearchIndex() {
    Lock lock(mutex_);
    db_->exec("CREATE VIRTUAL TABLE IF NOT EXISTS messages_fts USING fts5(" + searchIndexDefinition() + ")");
    std::vector<std::pair<int, std::string>> aside;
    db_->each("SELECT name FROM sqlite_master WHERE type = 'table' AND sql LIKE 'CREATE VIRTUAL TABLE%'", {},
              [&](const DBRow& row) {
                  std::string name = row.text(0);
                  if (const auto number = asideNumber(name)) aside.emplace_back(*number, std::move(name));
              });
    std::sort(aside.rbegin(), aside.rend());
    try {
        const auto definition = db_->query("SELECT sql FROM sqlite_master WHERE name = 'messages_fts'", {},
                                           [](const DBRow& row) { return row.text(0); });
        const bool ownTokenizer =
            !definition.empty() && definition.front().find(searchtokenizer::name) != std::string::npos;
        const std::string versionKey(searchIndexVersionKey);
        if (!ownTokenizer || settingLocked(versionKey) != searchtokenizer::version) {
            const bool empty = db_->query("SELECT rowid FROM messages_fts LIMIT 1", {},
                                          [](const DBRow& row) { return row.integer(0); })
                                   .empty();
            const int number = aside.empty() ? 1 : aside.front().first + 1;
            const std::string name = std::string(asidePrefix) + std::to_string(number);
            db_->transaction([&] {
                // An empty index has nothing to carry: a new store, or one without mail.
                if (empty) db_->exec("DROP TABLE messages_fts");
                else db_->exec("ALTER TABLE messages_fts RENAME TO " + name);
                db_->exec("CREATE VIRTUAL TABLE messages_fts USING fts5(" + searchIndexDefinition() + ")");
                db_->run("INSERT OR REPLACE INTO kv (key, value) VALUES (?, ?)",
                         {versionKey, std::string(searchtokenizer::version)});
            });
            if (!empty) aside.insert(aside.begin(), {number, name});
        }
    } catch (const DBError&) {
        // Tried again at the next opening; until then the older index answers searches.
    }
    earlierSearchIndexes_.clear();
    for (auto& [number, name] : aside) earlierSearchIndexes_.push_back(std::move(name));
    searchIndexWhole_ = earlierSearchIndexes_.empty();
}

bool Store::reindexSearch(std::int64_t limit) {
    bool whole = false;
    {
        Lock lock(mutex_);
        if (earlierSearchIndexes_.empty()) return false;
        const std::string& aside = earlierSearchIndexes_.front();
        const std::string key = std::string(carriedKeyPrefix) + aside;
        bool done = false;
        db_->transaction([&] {
            // Newest rows first: recent mail is the mail most searched for.
            const auto ids = db_->query("SELECT rowid FROM " + aside + " WHERE rowid < ? ORDER BY rowid DESC LIMIT ?",
                                        {carriedBelow(settingLocked(key)), limit},
                                        [](const DBRow& row) { return row.integer(0); });
            if (ids.empty()) {
                db_->exec("DROP TABLE " + aside);
                db_->run("DELETE FROM kv WHERE key = ?", {key});
                done = true;
                return;
            }
            db_->run(carrySQL(aside, "rowid BETWEEN ? AND ?"), {ids.back(), ids.front()});
            db_->run("INSERT OR REPLACE INTO kv (key, value) VALUES (?, ?)", {key, std::to_string(ids.back())});
        });
        if (done) earlierSearchIndexes_.erase(earlierSearchIndexes_.begin());
        whole = earlierSearchIndexes_.empty();
        searchIndexWhole_ = whole;
    }
    // The window says no more that results may lack mail.
    if (whole) postStoreChanged();
    return !whole;
}

void Store::carrySearchRowLocked(std::int64_t messageRowID) {
    for (const std::string& aside : earlierSearchIndexes_)
        if (db_->run(carrySQL(aside, "rowid = ?"), {messageRowID}) > 0) return;
}

std::string Store::searchMatchLocked(const std::string& match, DBValues& values) const {
    std::string sql = "m.id IN (SELECT rowid FROM messages_fts WHERE messages_fts MATCH ?)";
    values.push_back(match);
    // A row of an index set aside counts only while no newer index holds that message.
    for (std::size_t i = 0; i < earlierSearchIndexes_.size(); ++i) {
        const std::string& aside = earlierSearchIndexes_[i];
        sql += " OR m.id IN (SELECT rowid FROM " + aside + " WHERE " + aside + " MATCH ?";
        for (std::size_t newer = 0; newer <= i; ++newer) {
            const std::string other = newer == 0 ? "messages_fts" : earlierSearchIndexes_[newer - 1];
            sql += " AND NOT EXISTS (SELECT 1 FROM " + other + " WHERE " + other + ".rowid = " + aside + ".rowid)";
        }
        sql += ")";
        values.push_back(match);
    }
    return sql;
}

}  // namespace nimbra
