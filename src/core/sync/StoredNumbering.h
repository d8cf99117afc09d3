#pragma once
// A UID names a message only under the UIDVALIDITY it was read under, and only while the
// server has not given it again. Every command that names stored UIDs goes to the server
// on a selection the server has just reported, under the numbering the store holds them
// under; and what the server then says of a UID is checked to be the row's own message.
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "imap/IMAPRecords.h"
#include "model/Folder.h"
#include "model/Message.h"

namespace nimbra {

namespace storednumbering {

// Whether a selection numbers the folder under the UIDVALIDITY the store read its UIDs
// under (a folder the store has no numbering for is under none). Only a SELECT made for
// the command at hand counts: a selection kept from before vouches for nothing, since the
// folder may have been deleted and made again, or replaced by another under its name,
// meanwhile, and a server need not tell a connection that selected it (Dovecot lets such
// a connection go on acting in the new one).
bool underStoredNumbering(const IMAPSelectInfo& selection, const Folder& folder);
// Whether the server may still hold a message under this UID: below the UIDNEXT the
// selection reported (or it reported none). A stored UID at or above it was given again.
bool mayHold(const IMAPSelectInfo& selection, std::uint32_t uid);

// How many stored UIDs are checked at a time for naming other messages: a renumbered
// folder gives every one of them to another message.
inline constexpr std::size_t sampleSize = 10;

// A server that keeps its UIDVALIDITY but gives UIDs again (its UIDNEXT at or below a UID
// the store holds) may have renumbered the folder, or may only report a wrong UIDNEXT.
// The stored UIDs worth asking the server about: the highest few below its UIDNEXT.
std::vector<std::uint32_t> suspectUIDs(const std::set<std::uint32_t>& stored, std::uint32_t uidNext);

// Whether what the server gave for a stored row's UID is another message: another
// Message-ID (read from the header it gave, or from the body) or, where both sizes are
// known, another size. A record with neither Message-ID nor size proves nothing.
bool namesOtherMessage(const MessageSummary& row, const IMAPFetched& fetched);
// Whether the server now names another message by one of the stored UIDs. Messages it no
// longer has prove nothing.
bool namesOtherMessages(const std::map<std::uint32_t, MessageSummary>& stored, const std::vector<IMAPFetched>& server);

}  // namespace storednumbering
}  // namespace nimbra
