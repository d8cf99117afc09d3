#pragma once
// Search criteria built from typed keys, never from raw text: every string goes through
// IMAPCommand (quoted or literal), and non-ASCII text makes the search CHARSET UTF-8.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "imap/IMAPCommand.h"
#include "platform/Date.h"

namespace nimbra {

class IMAPSearch {
public:
    static IMAPSearch all();
    static IMAPSearch seen();
    static IMAPSearch unseen();
    static IMAPSearch flagged();
    static IMAPSearch unflagged();
    static IMAPSearch answered();
    static IMAPSearch deleted();
    static IMAPSearch undeleted();
    static IMAPSearch draft();
    static IMAPSearch uids(const std::vector<std::uint32_t>& uids);
    // UIDs from `first` up to `last`, or to the end when `last` is absent.
    static IMAPSearch uidRange(std::uint32_t first, std::optional<std::uint32_t> last = std::nullopt);
    // Calendar days in UTC, compared with the messages' internal dates.
    static IMAPSearch since(Date date);
    static IMAPSearch before(Date date);
    static IMAPSearch larger(std::uint64_t bytes);
    static IMAPSearch smaller(std::uint64_t bytes);
    static IMAPSearch modSeqAbove(std::uint64_t modSeq);  // CONDSTORE: changed after `modSeq`
    static IMAPSearch text(std::string_view value);
    static IMAPSearch body(std::string_view value);
    static IMAPSearch subject(std::string_view value);
    static IMAPSearch from(std::string_view value);
    static IMAPSearch to(std::string_view value);
    static IMAPSearch cc(std::string_view value);
    static IMAPSearch header(std::string_view field, std::string_view value);
    // Keywords are atoms: a keyword with blanks, brackets or quotes throws MailError::notConfigured.
    static IMAPSearch keyword(std::string_view flag);
    static IMAPSearch unkeyword(std::string_view flag);

    static IMAPSearch allOf(std::vector<IMAPSearch> criteria);
    static IMAPSearch either(const IMAPSearch& a, const IMAPSearch& b);
    static IMAPSearch negated(const IMAPSearch& a);

    // Appends "CHARSET UTF-8 " when needed and then the keys.
    void appendTo(IMAPCommand& command) const;
    bool needsUTF8() const;

private:
    // One search key: protocol words and string arguments in order.
    struct Piece {
        bool isString = false;
        std::string text;
    };
    using Key = std::vector<Piece>;

    static IMAPSearch word(std::string text);
    static IMAPSearch withString(std::string word, std::string_view value);
    static Key asSingleKey(const IMAPSearch& s);

    std::vector<Key> keys_;
};

}  // namespace nimbra
