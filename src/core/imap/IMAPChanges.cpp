// Change tracking (RFC 7162): ENABLE, and the flags and expunges of a UID range since a
// mod-sequence.
#include "imap/IMAPConnection.h"
#include "imap/IMAPText.h"
#include "platform/Text.h"

namespace nimbra {

namespace {

// Both times are in seconds, before exchange() multiplies them by the connection's time-out scale.
constexpr double shortTimeout = 60;
constexpr double fetchTimeout = 180;

}  // namespace

std::set<std::string> IMAPConnection::enable(const std::vector<std::string>& extensions) {
    std::set<std::string> enabled;
    if (extensions.empty()) return enabled;
    for (const auto& response : run(IMAPCommand("ENABLE " + text::join(extensions, " ")), shortTimeout)) {
        // Other untagged responses can arrive during the command; the names are the tokens after
        // the ENABLED keyword.
        if (response.keyword() != "ENABLED") continue;
        for (std::size_t i = 1; i < response.tokens.size(); ++i)
            if (auto name = response.tokens[i].stringValue()) enabled.insert(text::asciiUpper(*name));
    }
    // Locked only after run() has returned, because the exchange takes the same mutex to read the
    // capabilities. The member set grows with each call, while the returned set holds just what
    // this reply listed.
    std::lock_guard lock(stateMutex_);
    enabled_.insert(enabled.begin(), enabled.end());
    return enabled;
}

bool IMAPConnection::isEnabled(std::string_view extension) const {
    std::lock_guard lock(stateMutex_);
    return enabled_.contains(text::asciiUpper(extension));
}

IMAPChanges IMAPConnection::fetchFlagsChangedSince(std::uint32_t first, std::optional<std::uint32_t> last,
                                                   std::uint64_t modSeq, bool vanished) {
    // UIDs start at 1, so a first UID of 0 is raised to it.
    first = std::max<std::uint32_t>(first, 1);
    const std::string range = std::to_string(first) + ":" + (last ? std::to_string(*last) : std::string("*"));
    const UIDSpan asked{first, last.value_or(UINT32_MAX)};
    // A server answers "n:*" with the last message even when it lies below n: the scope drops it.
    FetchScope scope = FetchScope::uidRange(asked, FetchScope::Item::uid);
    IMAPChanges changes;
    const auto onChange = [&](IMAPResponse& response) {
        // Each vanished span is cut to the range asked for: with 5:20 asked, 3:9 becomes 5:9 and
        // 21:30 is dropped. Spans are clipped rather than expanded, so a wide one costs a single
        // entry.
        if (response.keyword() == "VANISHED") {
            // "* VANISHED (EARLIER) 3:5,9"; the set is the last token.
            if (const auto set = response.tokens.back().stringValue())
                for (const UIDSpan& span : IMAPText::readUIDSet(*set))
                    if (span.upper >= asked.lower && span.lower <= asked.upper)
                        changes.vanished.push_back({std::max(span.lower, asked.lower), std::min(span.upper, asked.upper)});
            return UntaggedUse::taken;
        }
        auto record = parseFetch(std::move(response));
        // A record that is no FETCH, lies outside the range or repeats a message counts towards
        // the ignored bound.
        if (!record || !scope.admit(*record, exists_)) return UntaggedUse::ignored;
        changes.changed.push_back(std::move(*record));
        return UntaggedUse::taken;
    };
    // From UID 5 and mod-sequence 42 this sends "UID FETCH 5:* (UID FLAGS) (CHANGEDSINCE 42
    // VANISHED)". The handler never answers collect, so the list run() returns is empty and can be
    // dropped.
    run(IMAPCommand("UID FETCH " + range + " (UID FLAGS) (CHANGEDSINCE " + std::to_string(modSeq) +
                    (vanished ? " VANISHED)" : ")")),
        fetchTimeout, {.onUntagged = onChange});
    return changes;
}

}  // namespace nimbra
