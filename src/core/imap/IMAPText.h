#pragma once
// Small text functions of the IMAP client: quoted strings, UID sets and the display form
// of mailbox names.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "imap/IMAPRecords.h"

namespace nimbra {

struct IMAPText {
    IMAPText() = delete;

    // A double-quoted string with backslash and double quote escaped. Nothing else is changed;
    // command arguments that may hold CR, LF or 8-bit bytes go through IMAPCommand, which
    // sends those as literals.
    static std::string quote(std::string_view text);
    // "3:5,7,9:10" for {9, 3, 4, 5, 10, 7, 4}; empty for no UIDs.
    static std::string sequenceSet(std::vector<std::uint32_t> uids);
    // The ranges of a UID set as a server sends it ("3:5,9,12:10"); pieces that are not
    // numbers or ranges of numbers are skipped.
    static std::vector<UIDSpan> readUIDSet(std::string_view set);
    // Mailbox names in modified UTF-7 decoded for display; undecodable runs are kept as sent.
    static std::string decodeModifiedUTF7(std::string_view name);
    // The modified UTF-7 form of a UTF-8 mailbox name ("&" becomes "&-").
    static std::string encodeModifiedUTF7(std::string_view name);
};

}  // namespace nimbra
