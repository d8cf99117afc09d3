/*
 * Judges, without state or server commands, whether stored UIDs still stand for the same messages,
 * from a selection's numbering and UIDNEXT and from the Message-ID and size of fetched records.
 */
#include "sync/StoredNumbering.h"

#include <algorithm>

#include "mime/Headers.h"
#include "store/Store.h"

namespace nimbra::storednumbering {

bool underStoredNumbering(const IMAPSelectInfo& selection, const Folder& folder) {
    // Zero is no numbering, so two zeros must not count as a match.
    return selection.uidValidity != 0 && selection.uidValidity == folder.uidValidity;
}

bool mayHold(const IMAPSelectInfo& selection, std::uint32_t uid) {
    return selection.uidNext == 0 || uid < selection.uidNext;
}

std::vector<std::uint32_t> suspectUIDs(const std::set<std::uint32_t>& stored, std::uint32_t uidNext) {
    std::vector<std::uint32_t> below;
    for (std::uint32_t uid : stored)
        if (uid < uidNext) below.push_back(uid);
    // Reverse iterators sort the highest first, so the cut keeps the highest: UIDs 1 to 30 with
    // UIDNEXT 21 give 20 down to 11.
    std::sort(below.rbegin(), below.rend());
    if (below.size() > sampleSize) below.resize(sampleSize);
    return below;
}

bool namesOtherMessage(const MessageSummary& row, const IMAPFetched& fetched) {
    const std::optional<std::string>& source = fetched.header ? fetched.header : fetched.body;
    // A different Message-ID settles it; an equal one still leaves the sizes to compare.
    if (source) {
        const std::string_view text(*source);
        if (Store::messageID(MIMEHeaders(text.substr(0, headerExtent(text).headerEnd))) != row.messageID) return true;
    }
    const std::int64_t size = fetched.size.value_or(0);
    return size != 0 && row.size != 0 && size != row.size;
}

bool namesOtherMessages(const std::map<std::uint32_t, MessageSummary>& stored, const std::vector<IMAPFetched>& server) {
    return std::any_of(server.begin(), server.end(), [&](const IMAPFetched& fetched) {
        const auto row = stored.find(fetched.uid);
        return row != stored.end() && namesOtherMessage(row->second, fetched);
    });
}

}  // namespace nimbra::storednumbering
