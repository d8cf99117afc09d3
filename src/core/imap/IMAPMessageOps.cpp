// FETCH, STORE, MOVE, EXPUNGE and SEARCH by UID (and the few fetches by sequence number).
#include <algorithm>

#include "imap/Decimal.h"
#include "imap/IMAPConnection.h"
#include "imap/IMAPFlags.h"
#include "imap/IMAPSlot.h"
#include "imap/IMAPText.h"
#include "platform/Text.h"

namespace nimbra {

namespace {

constexpr double shortTimeout = 60;
constexpr double searchTimeout = 120;
constexpr double fetchTimeout = 180;
constexpr double bodyTimeout = 300;

}  // namespace

// Records reach onRecord while the command is still running, so if the command fails later the
// caller has already been given some of them. A response that does not parse as a FETCH, or that
// the scope does not admit, is reported as ignored and never reaches the callback.
void IMAPConnection::fetchEach(const IMAPCommand& command, double timeout, FetchScope scope,
                               const std::function<void(IMAPFetched)>& onRecord, std::size_t maxDataSize) {
    // Each record is read as its response arrives, while the server is still sending.
    const auto onFetch = [&](IMAPResponse& response) {
        // The response is moved from here, so nothing later in this handler may read it, even when
        // the record is then turned down.
        auto record = parseFetch(std::move(response));
        if (!record || !scope.admit(*record, exists_)) return UntaggedUse::ignored;
        onRecord(std::move(*record));
        return UntaggedUse::taken;
    };
    run(command, timeout, {.onUntagged = onFetch, .maxDataSize = maxDataSize});
}

// Gathers what fetchEach hands out. When the command throws, the records collected so far are lost
// with the vector, so a caller that wants to keep partial results has to use a callback form.
std::vector<IMAPFetched> IMAPConnection::fetchAll(const IMAPCommand& command, double timeout, FetchScope scope) {
    std::vector<IMAPFetched> records;
    fetchEach(command, timeout, std::move(scope), [&](IMAPFetched record) { records.push_back(std::move(record)); });
    return records;
}

std::vector<IMAPFetched> IMAPConnection::fetchHeadersSequenceRange(std::int64_t first, std::int64_t last) {
    std::vector<IMAPFetched> records;
    fetchHeadersSequenceRange(first, last, [&](IMAPFetched record) { records.push_back(std::move(record)); });
    return records;
}

// Both bounds go into the command as given, without the raising to 1 that fetchFlagsFromSequence
// does, so the caller must pass sequence numbers that exist in IMAP (1 and up).
void IMAPConnection::fetchHeadersSequenceRange(std::int64_t first, std::int64_t last,
                                               const std::function<void(IMAPFetched)>& onHeader) {
    fetchEach(IMAPCommand("FETCH " + std::to_string(first) + ":" + std::to_string(last) + " " + headerItems()), fetchTimeout,
              FetchScope::sequences(first, last, FetchScope::Item::header), onHeader);
}

std::vector<IMAPFetched> IMAPConnection::fetchHeadersUIDs(const std::vector<std::uint32_t>& uids) {
    std::vector<IMAPFetched> records;
    fetchHeadersUIDs(uids, [&](IMAPFetched record) { records.push_back(std::move(record)); });
    return records;
}

void IMAPConnection::fetchHeadersUIDs(const std::vector<std::uint32_t>& uids,
                                      const std::function<void(IMAPFetched)>& onHeader) {
    // A UID set in IMAP needs at least one number, so an empty list sends no command and calls
    // back for nothing.
    if (uids.empty()) return;
    fetchEach(IMAPCommand("UID FETCH " + IMAPText::sequenceSet(uids) + " " + headerItems()), fetchTimeout,
              FetchScope::uids(uids, FetchScope::Item::header), onHeader);
}

std::optional<std::uint32_t> IMAPConnection::uidAtSequence(std::int64_t sequence) {
    const auto records = fetchAll(IMAPCommand("FETCH " + std::to_string(sequence) + " (UID)"), shortTimeout,
                                  FetchScope::sequences(sequence, sequence, FetchScope::Item::uid));
    if (records.empty()) return std::nullopt;
    return records.front().uid;
}

// Asks for nothing but the UID because a FETCH reply starts with the sequence number anyway: "* 12
// FETCH (UID 345)" answers 12 for UID 345. The number holds just until an earlier message is
// expunged, which shifts those after it down.
std::optional<std::int64_t> IMAPConnection::sequenceOfUID(std::uint32_t uid) {
    const auto records = fetchAll(IMAPCommand("UID FETCH " + std::to_string(uid) + " (UID)"), shortTimeout,
                                  FetchScope::uids({uid}, FetchScope::Item::uid));
    if (records.empty()) return std::nullopt;
    return records.front().sequence;
}

std::vector<IMAPFetched> IMAPConnection::fetchFlagsFromSequence(std::int64_t sequence) {
    // Sequence numbers start at 1, so 0 or less asks for the whole mailbox. The ends of a range
    // may come in either order, so in a mailbox of 10 messages "11:*" still returns message 10;
    // the scope starting at 11 is what such a record is checked against.
    const std::int64_t start = std::max<std::int64_t>(sequence, 1);
    return fetchAll(IMAPCommand("FETCH " + std::to_string(start) + ":* (UID FLAGS RFC822.SIZE)"), fetchTimeout,
                    FetchScope::sequences(sequence, std::nullopt, FetchScope::Item::uid));
}

std::vector<IMAPFetched> IMAPConnection::fetchFlagsFromUID(std::uint32_t uid) {
    // As with sequence numbers, "uid:*" also matches the last message when its UID is below uid,
    // so a reply alone does not prove that something new arrived.
    return fetchAll(IMAPCommand("UID FETCH " + std::to_string(uid) + ":* (UID FLAGS)"), fetchTimeout,
                    FetchScope::uidRange({uid, UINT32_MAX}, FetchScope::Item::uid));
}

std::vector<IMAPFetched> IMAPConnection::fetchFlagsInUIDRange(UIDSpan range) {
    // 0 is not a valid UID, so each end is raised to 1 in the command: {0, 50} asks for 1:50. The
    // scope gets the range unchanged.
    return fetchAll(IMAPCommand("UID FETCH " + std::to_string(std::max<std::uint32_t>(range.lower, 1)) + ":" +
                                std::to_string(std::max<std::uint32_t>(range.upper, 1)) + " (UID FLAGS)"),
                    fetchTimeout, FetchScope::uidRange(range, FetchScope::Item::uid));
}

std::vector<IMAPFetched> IMAPConnection::fetchIdentities(const std::vector<std::uint32_t>& uids) {
    if (uids.empty()) return {};
    // BODY.PEEK reads the header field without setting \Seen, which plain BODY would do.
    return fetchAll(IMAPCommand("UID FETCH " + IMAPText::sequenceSet(uids) + " (UID RFC822.SIZE BODY.PEEK[HEADER.FIELDS (MESSAGE-ID)])"),
                    fetchTimeout, FetchScope::uids(uids, FetchScope::Item::header));
}

std::map<std::uint32_t, std::string> IMAPConnection::fetchBodies(const std::vector<std::uint32_t>& uids) {
    std::map<std::uint32_t, std::string> bodies;
    // The body is dereferenced unchecked because the callback form below passes on just records
    // that have one. A UID without a body gets no map entry, and a second record for the same UID
    // replaces the first.
    fetchBodies(uids, [&](IMAPFetched record) { bodies[record.uid] = std::move(*record.body); });
    return bodies;
}

void IMAPConnection::fetchBodies(const std::vector<std::uint32_t>& uids, const std::function<void(IMAPFetched)>& onBody) {
    if (uids.empty()) return;
    // Whole messages can be far larger than headers or flags, so this call passes its own data
    // limit where the other fetches here keep the default. PEEK again leaves \Seen alone.
    fetchEach(IMAPCommand("UID FETCH " + IMAPText::sequenceSet(uids) + " (UID RFC822.SIZE BODY.PEEK[])"), bodyTimeout,
              FetchScope::uids(uids, FetchScope::Item::body),
              [&](IMAPFetched record) {
                  if (record.body) onBody(std::move(record));
              },
              maxResponseSize);
}

void IMAPConnection::store(const std::vector<std::uint32_t>& uids, const std::vector<std::string>& flags, bool add) {
    if (uids.empty()) return;
    const std::string list = imapFlagList(flags);
    // +FLAGS and -FLAGS change just the listed flags and keep the others on the message. SILENT
    // asks the server not to send the new flags back, so callers must update their own record of
    // them.
    run(IMAPCommand("UID STORE " + IMAPText::sequenceSet(uids) + (add ? " +FLAGS.SILENT " : " -FLAGS.SILENT ") + list),
        shortTimeout, {.onUntagged = ignoreUntagged});
}

// With MOVE the server does the whole job in one command. Otherwise the messages are copied and
// the originals expunged, and a failure between the two steps leaves them in both mailboxes.
void IMAPConnection::move(const std::vector<std::uint32_t>& uids, const std::string& destination) {
    if (uids.empty()) return;
    const std::string set = IMAPText::sequenceSet(uids);
    if (has("MOVE")) {
        run(IMAPCommand("UID MOVE " + set + " ").string(destination), shortTimeout, {.onUntagged = ignoreUntagged});
        return;
    }
    // Copy and expunge under one hold of the slot, so no other caller's SELECT can change
    // the mailbox that the expunge works on.
    IMAPCommand copy("UID COPY " + set + " ");
    copy.string(destination);
    Slot slot(*this);
    // The copy must succeed first: if this throws, nothing has been marked \Deleted and the
    // originals stay where they are.
    exchange(copy, shortTimeout, {.onUntagged = ignoreUntagged});
    expungeHoldingSlot(uids);
}

void IMAPConnection::expunge(const std::vector<std::uint32_t>& uids) {
    if (uids.empty()) return;
    Slot slot(*this);
    expungeHoldingSlot(uids);
}

// The caller must hold the slot for the whole call and pass at least one UID. The steps below work
// on whichever mailbox is selected, so a SELECT between them would aim them at the wrong one.
void IMAPConnection::expungeHoldingSlot(const std::vector<std::uint32_t>& uids) {
    const std::string set = IMAPText::sequenceSet(uids);
    const Handling ignoring{.onUntagged = ignoreUntagged};
    if (has("UIDPLUS")) {
        exchange(IMAPCommand("UID STORE " + set + " +FLAGS.SILENT (\\Deleted)"), shortTimeout, ignoring);
        // UID EXPUNGE removes messages that are both in the set and marked \Deleted. The STORE
        // therefore has to come first, and marks on other messages need no care.
        exchange(IMAPCommand("UID EXPUNGE " + set), shortTimeout, ignoring);
        return;
    }
    // A plain EXPUNGE removes every message marked \Deleted. Messages that someone else
    // marked are unmarked around it and marked again afterwards, so only ours go.
    std::vector<std::uint32_t> foreign;
    // With uids 5 and 7 and a search result of 3, 5 and 9, foreign becomes 3 and 9. UID 5 was
    // already marked but is ours to remove, so it is left out and not unmarked.
    for (std::uint32_t uid : searchHoldingSlot(IMAPCommand("UID SEARCH DELETED")))
        if (std::find(uids.begin(), uids.end(), uid) == uids.end()) foreign.push_back(uid);
    const std::string foreignSet = IMAPText::sequenceSet(foreign);
    exchange(IMAPCommand("UID STORE " + set + " +FLAGS.SILENT (\\Deleted)"), shortTimeout, ignoring);
    if (!foreign.empty()) exchange(IMAPCommand("UID STORE " + foreignSet + " -FLAGS.SILENT (\\Deleted)"), shortTimeout, ignoring);
    try {
        exchange(IMAPCommand("EXPUNGE"), shortTimeout, ignoring);
    } catch (...) {
        // The expunge failed, so the foreign marks are put back here, since the normal restore at
        // the end is not reached.
        if (!foreign.empty()) {
            try {
                exchange(IMAPCommand("UID STORE " + foreignSet + " +FLAGS.SILENT (\\Deleted)"), shortTimeout, ignoring);
            } catch (...) {
                // The first failure is the one to report.
            }
        }
        // The inner handler has ended by now, so this rethrows the EXPUNGE failure and not one
        // from the restore.
        throw;
    }
    // UIDs do not shift when messages are removed, so the set built before the EXPUNGE still names
    // the same messages. Sequence numbers would not.
    if (!foreign.empty()) exchange(IMAPCommand("UID STORE " + foreignSet + " +FLAGS.SILENT (\\Deleted)"), shortTimeout, ignoring);
}

// The caller must hold the slot. UIDs are returned in the order the server sent them, unsorted,
// and several SEARCH lines add up in one result.
std::vector<std::uint32_t> IMAPConnection::searchHoldingSlot(const IMAPCommand& command) {
    std::vector<std::uint32_t> uids;
    const auto onSearch = [&](const std::vector<IMAPPart>& parts) {
        // "* SEARCH 2 3 5 (MODSEQ 917)": every number after the word, outside parentheses.
        // One line may hold every UID of the mailbox, so it is read in place.
        if (parts.size() != 1) return false;
        std::string_view line = parts.front().bytes;
        // Each call cuts the next word off the front of line. At the end of the line it returns an
        // empty view, which is what stops the loop below.
        auto word = [&] {
            while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
            const auto end = std::min(line.find(' '), line.size());
            const std::string_view w = line.substr(0, end);
            line.remove_prefix(end);
            return w;
        };
        // The two calls rely on || evaluating left to right: the first takes the star, the second
        // the keyword.
        if (word() != "*" || !text::equalsIgnoreCaseASCII(word(), "SEARCH")) return false;
        int depth = 0;
        for (std::string_view w = word(); !w.empty(); w = word()) {
            for (char c : w) depth += c == '(' ? 1 : c == ')' ? -1 : 0;
            // A stray ")" must not push the depth below zero, or the next "(" would only bring it
            // back to zero and the numbers inside would be taken for UIDs.
            if (depth < 0) depth = 0;
            // In "(MODSEQ 917)" the word "917)" brings the depth back to 0 before it is looked at,
            // so words that contain a parenthesis are skipped whatever the depth.
            if (w.find_first_of("()") != std::string_view::npos) continue;
            if (depth == 0)
                if (const auto uid = decimal::readUInt32(w)) uids.push_back(*uid);
        }
        return true;
    };
    exchange(command, searchTimeout, {.onUntagged = ignoreUntagged, .onRawUntagged = onSearch});
    return uids;
}

std::vector<std::uint32_t> IMAPConnection::search(const IMAPSearch& criteria) {
    IMAPCommand command("UID SEARCH ");
    criteria.appendTo(command);
    Slot slot(*this);
    // The result is complete before the slot is released, because the return expression runs
    // before slot is destroyed.
    return searchHoldingSlot(command);
}

}  // namespace nimbra
