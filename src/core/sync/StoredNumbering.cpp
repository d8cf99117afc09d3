#include "sync/StoredNumbering.h"

#include <algorithm>

#include "imap/IMAPConnection.h"
#include "mime/Headers.h"
#include "store/Store.h"

namespace nimbra::storednumbering {
namespace {

// How many stored UIDs a suspicious UIDNEXT is checked with: a renumbered folder gives
// every one of them to another message.
constexpr std::size_t sampleSize = 10;

}  // namespace

bool selectedUnder(IMAPConnection& connection, const Folder& folder) {
    if (connection.selectedMailbox() != folder.path) {
        connection.select(folder.path);
    } else if (folder.uidValidity != 0 && connection.selectedUIDValidity() != folder.uidValidity) {
        // Selected under another numbering than the store's: the selection may be the
        // stale one (made before the folder was read again under its new numbering), and
        // a connection that is not asked anything hears of no change. A fresh look
        // decides; otherwise that connection would take the folder for renumbered forever.
        connection.select(folder.path);
    }
    const std::uint32_t validity = connection.selectedUIDValidity();
    return validity != 0 && validity == folder.uidValidity;
}

std::vector<std::uint32_t> suspectUIDs(const std::set<std::uint32_t>& stored, std::uint32_t uidNext) {
    std::vector<std::uint32_t> below;
    for (std::uint32_t uid : stored)
        if (uid < uidNext) below.push_back(uid);
    std::sort(below.rbegin(), below.rend());
    if (below.size() > sampleSize) below.resize(sampleSize);
    return below;
}

bool namesOtherMessages(const std::map<std::uint32_t, MessageSummary>& stored, const std::vector<IMAPFetched>& server) {
    for (const IMAPFetched& fetched : server) {
        const auto copy = stored.find(fetched.uid);
        if (copy == stored.end() || !fetched.header) continue;
        if (Store::messageID(MIMEHeaders(*fetched.header)) != copy->second.messageID) return true;
        const std::int64_t size = fetched.size.value_or(0);
        if (size != 0 && copy->second.size != 0 && size != copy->second.size) return true;
    }
    return false;
}

}  // namespace nimbra::storednumbering
