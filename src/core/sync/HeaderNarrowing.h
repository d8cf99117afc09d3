#pragma once
// Finds the message of a folder whose header fetch keeps failing (a server that cuts the
// connection inside it, or chokes on it), so that it holds up no other mail: the UIDs
// under suspicion are halved, one fetch at a time, so the others arrive meanwhile. Each
// failure is counted in the store against the lowest UID that did not arrive, which is left
// out after a few failures, with its error kept.
//
// The half fetched first is the upper one: a server answers in UID order, so the first UID
// that did not arrive is the likeliest culprit, and the other half usually comes whole.
#include <cstdint>
#include <set>
#include <vector>

namespace nimbra {

class HeaderNarrowing {
public:
    // The first sync's fetch of the newest headers failed: later first syncs of the folder
    // fetch by UID, where a failure can be narrowed down.
    void firstFetchFailed() { firstFetchFailed_ = true; }
    bool fetchesByUIDOnly() const { return firstFetchFailed_; }

    // Drops the suspects that are no longer missing (stored, left out, or gone).
    void keepMissing(const std::set<std::uint32_t>& missing);
    const std::set<std::uint32_t>& suspects() const { return suspects_; }

    // The UIDs to fetch next: the upper half of the suspects, or the last one.
    std::vector<std::uint32_t> nextTry() const;
    // A fetch of `asked` failed after `arrived` came whole: the culprit is among the rest.
    void failed(const std::vector<std::uint32_t>& asked, const std::set<std::uint32_t>& arrived);
    // A fetch of `asked` succeeded: none of them is the culprit.
    void cleared(const std::vector<std::uint32_t>& asked);

private:
    std::set<std::uint32_t> suspects_;
    bool firstFetchFailed_ = false;
};

}  // namespace nimbra
