// FETCH, STORE, MOVE, EXPUNGE and SEARCH by UID (and the few fetches by sequence number).
#include <algorithm>

#include "imap/Decimal.h"
#include "imap/IMAPConnection.h"
#include "imap/IMAPFlags.h"
#include "imap/IMAPSlot.h"
#include "imap/IMAPText.h"

namespace nimbra {

namespace {

constexpr double shortTimeout = 60;
constexpr double searchTimeout = 120;
constexpr double fetchTimeout = 180;
constexpr double bodyTimeout = 300;

}  // namespace

std::vector<IMAPFetched> IMAPConnection::fetchAll(const IMAPCommand& command, double timeout) {
    // Each record is read as its response arrives, while the server is still sending;
    // other untagged responses are of no use here.
    std::vector<IMAPFetched> records;
    run(command, timeout, {}, [&](IMAPResponse& response) {
        if (auto record = parseFetch(std::move(response))) records.push_back(std::move(*record));
        return true;
    });
    return records;
}

std::vector<IMAPFetched> IMAPConnection::fetchHeadersSequenceRange(std::int64_t first, std::int64_t last) {
    return fetchAll(IMAPCommand("FETCH " + std::to_string(first) + ":" + std::to_string(last) + " " + headerItems()), fetchTimeout);
}

std::vector<IMAPFetched> IMAPConnection::fetchHeadersUIDs(const std::vector<std::uint32_t>& uids) {
    if (uids.empty()) return {};
    auto records = fetchAll(IMAPCommand("UID FETCH " + IMAPText::sequenceSet(uids) + " " + headerItems()), fetchTimeout);
    std::erase_if(records, [](const IMAPFetched& r) { return r.uid == 0 || !r.header; });
    return records;
}

std::optional<std::uint32_t> IMAPConnection::uidAtSequence(std::int64_t sequence) {
    for (const auto& record : fetchAll(IMAPCommand("FETCH " + std::to_string(sequence) + " (UID)"), shortTimeout))
        if (record.uid != 0) return record.uid;
    return std::nullopt;
}

std::optional<std::int64_t> IMAPConnection::sequenceOfUID(std::uint32_t uid) {
    for (const auto& record : fetchAll(IMAPCommand("UID FETCH " + std::to_string(uid) + " (UID)"), shortTimeout))
        if (record.uid == uid) return record.sequence;
    return std::nullopt;
}

std::vector<IMAPFetched> IMAPConnection::fetchFlagsFromSequence(std::int64_t sequence) {
    const std::int64_t start = std::max<std::int64_t>(sequence, 1);
    auto records = fetchAll(IMAPCommand("FETCH " + std::to_string(start) + ":* (UID FLAGS)"), fetchTimeout);
    std::erase_if(records, [&](const IMAPFetched& r) { return r.uid == 0 || r.sequence < sequence; });
    return records;
}

std::vector<IMAPFetched> IMAPConnection::fetchFlagsFromUID(std::uint32_t uid) {
    auto records = fetchAll(IMAPCommand("UID FETCH " + std::to_string(uid) + ":* (UID FLAGS)"), fetchTimeout);
    std::erase_if(records, [&](const IMAPFetched& r) { return r.uid < uid; });
    return records;
}

std::vector<IMAPFetched> IMAPConnection::fetchFlagsInUIDRange(UIDSpan range) {
    auto records = fetchAll(IMAPCommand("UID FETCH " + std::to_string(std::max<std::uint32_t>(range.lower, 1)) + ":" +
                                        std::to_string(std::max<std::uint32_t>(range.upper, 1)) + " (UID FLAGS)"),
                            fetchTimeout);
    std::erase_if(records, [&](const IMAPFetched& r) { return !range.contains(r.uid); });
    return records;
}

std::map<std::uint32_t, std::string> IMAPConnection::fetchBodies(const std::vector<std::uint32_t>& uids) {
    std::map<std::uint32_t, std::string> bodies;
    fetchBodies(uids, [&](std::uint32_t uid, std::string body) { bodies[uid] = std::move(body); });
    return bodies;
}

void IMAPConnection::fetchBodies(const std::vector<std::uint32_t>& uids,
                                 const std::function<void(std::uint32_t, std::string)>& onBody) {
    if (uids.empty()) return;
    run(IMAPCommand("UID FETCH " + IMAPText::sequenceSet(uids) + " (UID BODY.PEEK[])"), bodyTimeout, {},
        [&](IMAPResponse& response) {
            if (auto record = parseFetch(std::move(response)); record && record->body && record->uid != 0)
                onBody(record->uid, std::move(*record->body));
            return true;
        });
}

void IMAPConnection::store(const std::vector<std::uint32_t>& uids, const std::vector<std::string>& flags, bool add) {
    if (uids.empty()) return;
    const std::string list = imapFlagList(flags);
    run(IMAPCommand("UID STORE " + IMAPText::sequenceSet(uids) + (add ? " +FLAGS.SILENT " : " -FLAGS.SILENT ") + list),
        shortTimeout);
}

void IMAPConnection::move(const std::vector<std::uint32_t>& uids, const std::string& destination) {
    if (uids.empty()) return;
    const std::string set = IMAPText::sequenceSet(uids);
    if (has("MOVE")) {
        run(IMAPCommand("UID MOVE " + set + " ").string(destination), shortTimeout);
        return;
    }
    // Copy and expunge under one hold of the slot, so no other caller's SELECT can change
    // the mailbox that the expunge works on.
    IMAPCommand copy("UID COPY " + set + " ");
    copy.string(destination);
    Slot slot(*this);
    exchange(copy, shortTimeout, {});
    expungeHoldingSlot(uids);
}

void IMAPConnection::expunge(const std::vector<std::uint32_t>& uids) {
    if (uids.empty()) return;
    Slot slot(*this);
    expungeHoldingSlot(uids);
}

void IMAPConnection::expungeHoldingSlot(const std::vector<std::uint32_t>& uids) {
    const std::string set = IMAPText::sequenceSet(uids);
    if (has("UIDPLUS")) {
        exchange(IMAPCommand("UID STORE " + set + " +FLAGS.SILENT (\\Deleted)"), shortTimeout, {});
        exchange(IMAPCommand("UID EXPUNGE " + set), shortTimeout, {});
        return;
    }
    // A plain EXPUNGE removes every message marked \Deleted. Messages that someone else
    // marked are unmarked around it and marked again afterwards, so only ours go.
    std::vector<std::uint32_t> foreign;
    for (const auto& response : exchange(IMAPCommand("UID SEARCH DELETED"), searchTimeout, {})) {
        if (response.keyword() != "SEARCH") continue;
        for (std::size_t i = 1; i < response.tokens.size(); ++i) {
            const auto text = response.tokens[i].stringValue();
            const auto uid = text ? decimal::readUInt32(*text) : std::nullopt;
            if (uid && std::find(uids.begin(), uids.end(), *uid) == uids.end()) foreign.push_back(*uid);
        }
    }
    const std::string foreignSet = IMAPText::sequenceSet(foreign);
    exchange(IMAPCommand("UID STORE " + set + " +FLAGS.SILENT (\\Deleted)"), shortTimeout, {});
    if (!foreign.empty()) exchange(IMAPCommand("UID STORE " + foreignSet + " -FLAGS.SILENT (\\Deleted)"), shortTimeout, {});
    try {
        exchange(IMAPCommand("EXPUNGE"), shortTimeout, {});
    } catch (...) {
        if (!foreign.empty()) {
            try {
                exchange(IMAPCommand("UID STORE " + foreignSet + " +FLAGS.SILENT (\\Deleted)"), shortTimeout, {});
            } catch (...) {
                // The first failure is the one to report.
            }
        }
        throw;
    }
    if (!foreign.empty()) exchange(IMAPCommand("UID STORE " + foreignSet + " +FLAGS.SILENT (\\Deleted)"), shortTimeout, {});
}

std::vector<std::uint32_t> IMAPConnection::search(const IMAPSearch& criteria) {
    IMAPCommand command("UID SEARCH ");
    criteria.appendTo(command);
    std::vector<std::uint32_t> uids;
    for (const auto& response : run(command, searchTimeout)) {
        if (response.keyword() != "SEARCH") continue;
        for (std::size_t i = 1; i < response.tokens.size(); ++i) {
            const auto text = response.tokens[i].stringValue();
            if (const auto uid = text ? decimal::readUInt32(*text) : std::nullopt) uids.push_back(*uid);
        }
    }
    return uids;
}

}  // namespace nimbra
