// Full-text search. The user's text never becomes query syntax: every piece is one
// quoted term, and the expression is bound as a parameter.
#include <array>
#include <unordered_set>
#include <utility>

#include "platform/Text.h"
#include "store/SearchTokenizer.h"
#include "store/Store.h"
#include "store/StoreRows.h"

namespace nimbra {

// Cuts the text into pieces first and reads a field prefix only at the start of a piece, so
// "from:ann report" gives the word ann in the field sender and the word report with no field. A
// bare "from:" still yields a term, with its field set and its word empty; ftsQuery has to pass
// over it.
std::vector<Store::SearchTerm> Store::searchTerms(std::string_view text) {
    // Split at white space (Unicode White_Space), dropping empty pieces.
    std::vector<std::string> pieces;
    std::string current;
    for (char32_t c : text::toUTF32(text)) {
        if (text::isWhiteSpace(c)) {
            if (!current.empty()) pieces.push_back(std::move(current));
            // The string was just moved from, and clear() puts it back into a known empty state
            // before the next piece is built.
            current.clear();
        } else {
            text::appendUTF8(current, c);
        }
    }
    if (!current.empty()) pieces.push_back(std::move(current));

    constexpr std::array<std::pair<std::string_view, std::string_view>, 3> columns{
        {{"from:", "sender"}, {"to:", "recipients"}, {"subject:", "subject"}}};
    std::vector<SearchTerm> terms;
    for (std::string& piece : pieces) {
        SearchTerm term;
        for (const auto& [prefix, name] : columns) {
            if (text::startsWithIgnoreCaseASCII(piece, prefix)) {
                term.field = std::string(name);
                piece.erase(0, prefix.size());
            }
        }
        // Inside a quoted FTS5 term only a double quote could end the quoting, so removing them
        // keeps the rest of the piece plain text. A piece made of quotes alone ends up with an
        // empty word.
        std::erase(piece, '"');
        term.word = std::move(piece);
        terms.push_back(std::move(term));
    }
    return terms;
}

// Turns "from:ann report" into sender:"ann" "report"*, where FTS5 takes the space between terms as
// AND. Text without a usable word gives an empty string, which search() answers with no results.
std::string Store::ftsQuery(std::string_view text) {
    const auto terms = searchTerms(text);
    std::vector<std::string> parts;
    for (std::size_t i = 0; i < terms.size(); ++i) {
        // A skipped term still counts as a position: in "ann from:" the last term is the empty
        // one, so ann gets no star for being last.
        if (terms[i].word.empty()) continue;
        std::string part = (terms[i].field.empty() ? "" : terms[i].field + ":") + "\"" + terms[i].word + "\"";
        // The last term may be cut short by typing; a term ending in CJK text is found in
        // the pairs its last character begins.
        if (i + 1 == terms.size() || searchtokenizer::endsWithCJK(terms[i].word)) part += "*";
        parts.push_back(std::move(part));
    }
    return text::join(parts, " ");
}

// UIDs without a row in the folder are missing from the map. A database error gives an empty map
// too, so callers can't tell it from nothing found.
std::map<std::uint32_t, std::int64_t> Store::messageRowIDs(std::int64_t folderID,
                                                          const std::vector<std::uint32_t>& uids) {
    std::map<std::uint32_t, std::int64_t> out;
    if (uids.empty()) return out;
    std::vector<std::int64_t> wanted(uids.begin(), uids.end());
    Lock lock(mutex_);
    try {
        // The whole list travels as one JSON parameter, so the statement's text stays the same for
        // any number of UIDs.
        db_->each("SELECT uid, id FROM messages WHERE folder_id = ? AND uid IN (SELECT value FROM json_each(?))",
                  {folderID, storerows::jsonArray(wanted)},
                  [&](const DBRow& row) { out[static_cast<std::uint32_t>(row.integer(0))] = row.integer(1); });
    } catch (const DBError&) {
        return {};
    }
    return out;
}

// Works in two queries: the first ranks single messages and picks the threads, the second groups
// the picked messages into summaries. The rows in alsoMessages count as matches but pass the same
// hidden and role filters, and they bring nothing when the text itself has no usable word.
std::vector<ThreadSummary> Store::search(const std::string& text, std::int64_t limit,
                                         const std::vector<std::int64_t>& alsoMessages) {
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
        DBValues values;
        // Adds one copy of the expression to the values for each index it reads, so the JSON list
        // must be pushed after it to meet the last placeholder.
        const std::string matching = searchMatchLocked(match, values);
        values.push_back(storerows::jsonArray(alsoMessages));
        auto hits = db_->query(
            "SELECT m.id, m.account_id || char(10) || m.thread_key FROM messages m JOIN folders f ON f.id = m.folder_id "
            "WHERE m.hidden = 0 AND f.role NOT IN ('trash', 'junk') AND (" + matching +
                " OR m.id IN (SELECT value FROM json_each(?))) ORDER BY m.date + (m.uid % 1000) / 1000000.0 DESC",
            values, [](const DBRow& row) { return Hit{row.integer(0), row.text(1)}; });
        std::unordered_set<std::string> chosen;
        std::vector<std::int64_t> ids;
        for (const Hit& hit : hits) {
            if (!chosen.count(hit.thread)) {
                // Goes on rather than stopping, because older hits may belong to threads already
                // chosen. With a limit of 2 and hits in threads A, B, C, A, the first, second and
                // fourth are kept.
                if (static_cast<std::int64_t>(chosen.size()) == limit) continue;
                chosen.insert(hit.thread);
            }
            ids.push_back(hit.id);
        }
        if (ids.empty()) return {};
        // Built once, since nothing in it depends on the arguments. Its time expression has to
        // match the ORDER BY above, or the threads would be listed in another order than they were
        // chosen in.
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
