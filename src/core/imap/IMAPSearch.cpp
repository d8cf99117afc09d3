/*
 * Builds IMAP SEARCH criteria as a list of keys, each a row of pieces that are either raw protocol
 * words or string arguments. The basic criteria make one key each, and the combining functions
 * copy the keys of their operands into a new object. Values stay unescaped until appendTo() passes
 * raw pieces to command.raw() and string pieces to command.string(), so free text belongs in a
 * string piece.
 */
#include "imap/IMAPSearch.h"

#include "imap/IMAPText.h"
#include "imap/MailDate.h"
#include "net/MailError.h"

namespace nimbra {

namespace {

// Accepts only what can stand raw in a command: a blank, a control, an 8-bit byte or a listed
// character would break the word apart, and an empty flag would leave KEYWORD without its
// argument.
bool isAtom(std::string_view s) {
    if (s.empty()) return false;
    for (unsigned char c : s) {
        if (c <= 0x20 || c >= 0x7f) return false;
        if (c == '(' || c == ')' || c == '{' || c == '%' || c == '*' || c == '"' || c == '\\' || c == ']') return false;
    }
    return true;
}

}  // namespace

IMAPSearch IMAPSearch::word(std::string text) {
    IMAPSearch s;
    s.keys_.push_back({Piece{false, std::move(text)}});
    return s;
}

IMAPSearch IMAPSearch::withString(std::string keyword, std::string_view value) {
    IMAPSearch s;
    // The blank is part of the raw piece because appendTo() puts separators between keys, not
    // between the pieces of one key.
    s.keys_.push_back({Piece{false, std::move(keyword) + " "}, Piece{true, std::string(value)}});
    return s;
}

IMAPSearch IMAPSearch::all() { return word("ALL"); }
IMAPSearch IMAPSearch::seen() { return word("SEEN"); }
IMAPSearch IMAPSearch::unseen() { return word("UNSEEN"); }
IMAPSearch IMAPSearch::flagged() { return word("FLAGGED"); }
IMAPSearch IMAPSearch::unflagged() { return word("UNFLAGGED"); }
IMAPSearch IMAPSearch::answered() { return word("ANSWERED"); }
IMAPSearch IMAPSearch::deleted() { return word("DELETED"); }
IMAPSearch IMAPSearch::undeleted() { return word("UNDELETED"); }
IMAPSearch IMAPSearch::draft() { return word("DRAFT"); }

IMAPSearch IMAPSearch::uids(const std::vector<std::uint32_t>& uids) {
    // An empty set matches nothing; servers reject an empty UID set, so say "NOT ALL".
    if (uids.empty()) return negated(all());
    return word("UID " + IMAPText::sequenceSet(uids));
}

IMAPSearch IMAPSearch::uidRange(std::uint32_t first, std::optional<std::uint32_t> last) {
    // UIDs start at 1, so a `first` of 0 is raised: 0 without `last` gives "UID 1:*".
    return word("UID " + std::to_string(first == 0 ? 1 : first) + ":" + (last ? std::to_string(*last) : std::string("*")));
}

// SINCE includes its day and BEFORE excludes it, so since 1-Feb together with before 2-Feb selects
// 1 February alone.
IMAPSearch IMAPSearch::since(Date date) { return word("SINCE " + imapDate(date)); }
IMAPSearch IMAPSearch::before(Date date) { return word("BEFORE " + imapDate(date)); }
IMAPSearch IMAPSearch::larger(std::uint64_t bytes) { return word("LARGER " + std::to_string(bytes)); }
IMAPSearch IMAPSearch::smaller(std::uint64_t bytes) { return word("SMALLER " + std::to_string(bytes)); }
// MODSEQ also matches the value it is given, hence the added one: above 41 is sent as "MODSEQ 42".
IMAPSearch IMAPSearch::modSeqAbove(std::uint64_t modSeq) { return word("MODSEQ " + std::to_string(modSeq + 1)); }
IMAPSearch IMAPSearch::text(std::string_view value) { return withString("TEXT", value); }
IMAPSearch IMAPSearch::body(std::string_view value) { return withString("BODY", value); }
IMAPSearch IMAPSearch::subject(std::string_view value) { return withString("SUBJECT", value); }
IMAPSearch IMAPSearch::from(std::string_view value) { return withString("FROM", value); }
IMAPSearch IMAPSearch::to(std::string_view value) { return withString("TO", value); }
IMAPSearch IMAPSearch::cc(std::string_view value) { return withString("CC", value); }

IMAPSearch IMAPSearch::header(std::string_view field, std::string_view value) {
    IMAPSearch s;
    s.keys_.push_back({Piece{false, "HEADER "}, Piece{true, std::string(field)}, Piece{false, " "}, Piece{true, std::string(value)}});
    return s;
}

IMAPSearch IMAPSearch::keyword(std::string_view flag) {
    // The flag becomes part of a raw piece, which is neither quoted nor sent as a literal, so it
    // has to pass this check first.
    if (!isAtom(flag)) throw MailError::notConfigured("The keyword “" + std::string(flag) + "” cannot be searched for.");
    return word("KEYWORD " + std::string(flag));
}

IMAPSearch IMAPSearch::unkeyword(std::string_view flag) {
    if (!isAtom(flag)) throw MailError::notConfigured("The keyword “" + std::string(flag) + "” cannot be searched for.");
    return word("UNKEYWORD " + std::string(flag));
}

// NOT and OR take single keys, so several keys are wrapped: SEEN and FLAGGED become "(SEEN
// FLAGGED)". Without the parentheses, NOT would cover SEEN alone.
IMAPSearch::Key IMAPSearch::asSingleKey(const IMAPSearch& s) {
    if (s.keys_.size() == 1) return s.keys_.front();
    Key key{Piece{false, "("}};
    for (std::size_t i = 0; i < s.keys_.size(); ++i) {
        if (i > 0) key.push_back(Piece{false, " "});
        key.insert(key.end(), s.keys_[i].begin(), s.keys_[i].end());
    }
    key.push_back(Piece{false, ")"});
    return key;
}

IMAPSearch IMAPSearch::allOf(std::vector<IMAPSearch> criteria) {
    IMAPSearch s;
    // Keys standing side by side in a SEARCH are joined by AND, so appending the lists is enough.
    for (auto& c : criteria) s.keys_.insert(s.keys_.end(), c.keys_.begin(), c.keys_.end());
    // No criteria means no restriction; SEARCH needs at least one key.
    if (s.keys_.empty()) return all();
    return s;
}

// OR is written before its two operands, and the result is one key, so it nests without
// parentheses of its own.
IMAPSearch IMAPSearch::either(const IMAPSearch& a, const IMAPSearch& b) {
    Key key{Piece{false, "OR "}};
    const Key first = asSingleKey(a), second = asSingleKey(b);
    key.insert(key.end(), first.begin(), first.end());
    key.push_back(Piece{false, " "});
    key.insert(key.end(), second.begin(), second.end());
    IMAPSearch s;
    s.keys_.push_back(std::move(key));
    return s;
}

IMAPSearch IMAPSearch::negated(const IMAPSearch& a) {
    Key key{Piece{false, "NOT "}};
    const Key inner = asSingleKey(a);
    key.insert(key.end(), inner.begin(), inner.end());
    IMAPSearch s;
    s.keys_.push_back(std::move(key));
    return s;
}

bool IMAPSearch::needsUTF8() const {
    // Raw pieces are skipped: they hold protocol words, numbers, dates and flags that isAtom()
    // limited to ASCII.
    for (const auto& key : keys_)
        for (const auto& piece : key)
            if (piece.isString)
                for (unsigned char c : piece.text)
                    if (c >= 0x80) return true;
    return false;
}

void IMAPSearch::appendTo(IMAPCommand& command) const {
    // The charset has to stand before the first key, so all keys are scanned before anything is
    // written.
    if (needsUTF8()) command.raw("CHARSET UTF-8 ");
    for (std::size_t i = 0; i < keys_.size(); ++i) {
        if (i > 0) command.raw(" ");
        for (const auto& piece : keys_[i]) {
            if (piece.isString) command.string(piece.text);
            else command.raw(piece.text);
        }
    }
}

}  // namespace nimbra
