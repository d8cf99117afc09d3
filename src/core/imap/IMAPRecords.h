#pragma once
// The records that the IMAP operations hand to the sync engine and the store.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Date.h"

namespace nimbra {

// One mailbox of a LIST reply.
struct IMAPMailbox {
    std::string path;                      // as the server sent it (modified UTF-7); used in commands
    std::string name;                      // path decoded for display
    std::optional<std::string> delimiter;  // none when the server sent NIL
    std::vector<std::string> attributes;   // as sent, in the server's order and case

    // False when the mailbox is \Noselect or \NonExistent (any letter case).
    bool isSelectable() const;

    friend bool operator==(const IMAPMailbox&, const IMAPMailbox&) = default;
};

// What SELECT reported; 0 for anything the server did not report.
struct IMAPSelectInfo {
    std::int64_t exists = 0;
    std::uint32_t uidValidity = 0;
    std::uint32_t uidNext = 0;
    std::uint64_t highestModSeq = 0;

    friend bool operator==(const IMAPSelectInfo&, const IMAPSelectInfo&) = default;
};

// One message of a FETCH reply. Byte fields hold raw bytes in std::string.
struct IMAPFetched {
    std::int64_t sequence = 0;
    std::uint32_t uid = 0;                               // 0 when absent or not a number
    std::optional<std::vector<std::string>> flags;       // none without a FLAGS item
    std::optional<Date> internalDate;                    // none when absent or unreadable
    std::optional<std::int64_t> size;                    // RFC822.SIZE
    std::optional<std::string> header;                   // BODY[HEADER...] or RFC822.HEADER
    std::optional<std::string> body;                     // BODY[] or RFC822

    friend bool operator==(const IMAPFetched&, const IMAPFetched&) = default;
};

// Where the server keeps a kind of folders (RFC 2342): names begin with `prefix` (as the
// server writes it, modified UTF-7) and nest at `delimiter`.
struct IMAPNamespace {
    std::string prefix;
    std::optional<std::string> delimiter;  // none for a flat namespace

    friend bool operator==(const IMAPNamespace&, const IMAPNamespace&) = default;
};

// A closed range of UIDs.
struct UIDSpan {
    std::uint32_t lower = 0;
    std::uint32_t upper = 0;

    bool contains(std::uint32_t uid) const { return uid >= lower && uid <= upper; }
    friend bool operator==(const UIDSpan&, const UIDSpan&) = default;
};

// What changed in a UID range since a mod-sequence (CONDSTORE, RFC 7162): the messages
// whose flags changed, with their flags, and (with QRESYNC) the UIDs that are gone.
struct IMAPChanges {
    std::vector<IMAPFetched> changed;
    std::vector<UIDSpan> vanished;

    friend bool operator==(const IMAPChanges&, const IMAPChanges&) = default;
};

}  // namespace nimbra
