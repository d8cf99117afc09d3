/*
 * Holds the suspect UIDs in ascending order; a failed fetch replaces them, and a successful one
 * takes its own out.
 */
#include "sync/HeaderNarrowing.h"

#include <algorithm>
#include <iterator>

namespace nimbra {

void HeaderNarrowing::keepMissing(const std::set<std::uint32_t>& missing) {
    std::erase_if(suspects_, [&](std::uint32_t uid) { return !missing.contains(uid); });
}

std::vector<std::uint32_t> HeaderNarrowing::nextTry() const {
    if (suspects_.size() <= 1) return {suspects_.begin(), suspects_.end()};
    auto middle = suspects_.begin();
    // Of 3, 5 and 8, index 1 is the middle, so 5 and 8 are asked.
    std::advance(middle, static_cast<std::ptrdiff_t>(suspects_.size() / 2));
    return {middle, suspects_.end()};
}

void HeaderNarrowing::failed(const std::vector<std::uint32_t>& asked, const std::set<std::uint32_t>& arrived) {
    // Suspects that were not asked go too, which narrows the search.
    suspects_.clear();
    for (std::uint32_t uid : asked)
        if (!arrived.contains(uid)) suspects_.insert(uid);
}

void HeaderNarrowing::cleared(const std::vector<std::uint32_t>& asked) {
    for (std::uint32_t uid : asked) suspects_.erase(uid);
}

}  // namespace nimbra
