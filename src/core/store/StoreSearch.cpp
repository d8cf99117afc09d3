// Full-text search. The user's text never becomes query syntax: every piece is one
// quoted term, and the expression is bound as a parameter.
#include <array>
#include <unordered_set>
#include <utility>

#include "platform/Text.h"
#include "store/Store.h"
#include "store/StoreRows.h"

namespace nimbra {

std::string Store::ftsQuery(std::string_view text) {
    // Split at white space (Unicode White_Space), dropping empty pieces.
    std::vector<std::string> pieces;
    std::string current;
    for (char32_t c : text::toUTF32(text)) {
        if (text::isWhiteSpace(c)) {
            if (!current.empty()) pieces.push_back(std::move(current));
            current.clear();
        } else {
            text::appendUTF8(current, c);
        }
    }
    if (!current.empty()) pieces.push_back(std::move(current));

    constexpr std::array<std::pair<std::string_view, std::string_view>, 3> columns{
        {{"from:", "sender"}, {"to:", "recipients"}, {"subject:", "subject"}}};
    std::vector<std::string> terms;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        std::string piece = pieces[i];
        std::string column;
        for (const auto& [prefix, name] : columns) {
            if (text::startsWithIgnoreCaseASCII(piece, prefix)) {
                column = std::string(name) + ":";
                piece.erase(0, prefix.size());
            }
        }
        std::erase(piece, '"');
        if (piece.empty()) continue;
        std::string term = column + "\"" + piece + "\"";
        if (i + 1 == pieces.size()) term += "*";
        terms.push_back(std::move(term));
    }
    return text::join(terms, " ");
}

std::vector<ThreadSummary> Store::search(const std::string& text, std::int64_t limit) {
    std::string match = ftsQuery(text);
    if (match.empty() || limit <= 0) return {};
    Lock lock(mutex_);
    try {
        // The matching messages newest first: the first `limit` threads met are the
        // result, and only their matching messages are grouped.
        struct Hit {
            std::int64_t id;
            std::string thread;
        };
        auto hits = db_->query(
            "SELECT m.id, m.account_id || char(10) || m.thread_key FROM messages m JOIN folders f ON f.id = m.folder_id "
            "WHERE m.hidden = 0 AND f.role NOT IN ('trash', 'junk') AND "
            "m.id IN (SELECT rowid FROM messages_fts WHERE messages_fts MATCH ?) "
            "ORDER BY m.date + (m.uid % 1000) / 1000000.0 DESC",
            {match}, [](const DBRow& row) { return Hit{row.integer(0), row.text(1)}; });
        std::unordered_set<std::string> chosen;
        std::vector<std::int64_t> ids;
        for (const Hit& hit : hits) {
            if (!chosen.count(hit.thread)) {
                if (static_cast<std::int64_t>(chosen.size()) == limit) continue;
                chosen.insert(hit.thread);
            }
            ids.push_back(hit.id);
        }
        if (ids.empty()) return {};
        static const std::string sql =
            storerows::threadQueryHead("MAX(m.date + (m.uid % 1000) / 1000000.0)") +
            "m.hidden = 0 AND f.role NOT IN ('trash', 'junk') AND m.id IN (SELECT value FROM json_each(?))" +
            storerows::threadGroupTail + "ORDER BY t.latest DESC LIMIT ?";
        return db_->query(sql, {storerows::jsonArray(ids), limit}, storerows::readThread);
    } catch (const DBError&) {
        return {};  // also a MATCH expression that FTS5 refuses
    }
}

}  // namespace nimbra
