#pragma once
// A UID names a message only under the UIDVALIDITY it was read under. Every command that
// names stored UIDs goes to the server only once the folder is selected under the
// numbering the store holds them under.
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "imap/IMAPRecords.h"
#include "model/Folder.h"
#include "model/Message.h"

namespace nimbra {

class IMAPConnection;

namespace storednumbering {

// Selects the folder unless the connection has it selected already under the store's
// numbering (a selection under another one is looked at afresh); true when the server
// numbers it under the UIDVALIDITY the store read its UIDs under (a folder the store has
// no numbering for is under none).
bool selectedUnder(IMAPConnection& connection, const Folder& folder);

// A server that keeps its UIDVALIDITY but gives UIDs again (its UIDNEXT at or below a UID
// the store holds) may have renumbered the folder, or may only report a wrong UIDNEXT.
// The stored UIDs worth asking the server about: the highest few below its UIDNEXT.
std::vector<std::uint32_t> suspectUIDs(const std::set<std::uint32_t>& stored, std::uint32_t uidNext);
// Whether the server now names another message by one of those UIDs: another Message-ID
// or size than the stored copy's. Messages it no longer has prove nothing.
bool namesOtherMessages(const std::map<std::uint32_t, MessageSummary>& stored, const std::vector<IMAPFetched>& server);

}  // namespace storednumbering
}  // namespace nimbra
