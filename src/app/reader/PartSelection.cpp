/*
 * Keeps a selection as two places, the anchor and the active end, in the order they were made, and
 * sorts them only when asked which parts or positions are covered. Select All is a flag that
 * overrides both places until a start, an extension or a clear drops it.
 */
#include "reader/PartSelection.h"

#include <algorithm>

namespace nimbra::app::reader {

void PartSelection::start(TextPlace at) {
    anchor_ = active_ = at;
    all_ = false;
}

void PartSelection::extend(TextPlace to) {
    if (all_) {
        // Extending Select All starts from the text's beginning.
        anchor_ = {};
        all_ = false;
    }
    active_ = to;
}

void PartSelection::selectAll() { all_ = true; }

void PartSelection::clear() { start({}); }

bool PartSelection::empty() const { return !all_ && anchor_ == active_; }

std::optional<std::pair<int, int>> PartSelection::parts(int lastPart) const {
    if (all_) return std::pair{0, lastPart};
    if (empty()) return std::nullopt;
    return std::pair{std::min(anchor_, active_).part, std::max(anchor_, active_).part};
}

std::optional<std::pair<int, int>> PartSelection::slice(int part, int end) const {
    if (all_) return std::pair{0, end};
    if (empty()) return std::nullopt;
    // Places compare by part, then position. From part 2 position 5 back to part 0 position 3,
    // part 0 gives 3 to its end, part 1 all of itself, part 2 gives 0 to 5.
    const TextPlace first = std::min(anchor_, active_), last = std::max(anchor_, active_);
    if (part < first.part || part > last.part) return std::nullopt;
    const int from = part == first.part ? std::clamp(first.position, 0, end) : 0;
    const int to = part == last.part ? std::clamp(last.position, 0, end) : end;
    // An end that merely touches a part's edge selects nothing there.
    if (from >= to) return std::nullopt;
    return std::pair{from, to};
}

}  // namespace nimbra::app::reader
