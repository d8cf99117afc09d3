/*
 * Decides from a stream of scroll events whether the fingers swipe a row or scroll the list, and
 * keeps the offset of every moved row. A gesture picks its row by the stored frames when it
 * begins, sums up movement until it locks sideways or is given up as vertical, and names the
 * finished row when it ends. The caller then passes that row's offset to swipeRelease and stores
 * the resting offset, since handle itself leaves the row where the fingers let go.
 */
#include "list/SwipeGesture.h"

#include <cmath>

namespace nimbra::app {

double swipeOffset(double raw, const SwipeActionLists& lists) {
    if ((raw > 0 && lists.right.empty()) || (raw < 0 && lists.left.empty())) return 0;
    const double magnitude = std::abs(raw);
    if (magnitude <= swipeDampingStart) return raw;
    // Damping counts from the threshold, so the row does not jump there: a drag of 310 gives 260 +
    // 0.2 * 50 = 270, and copysign restores the direction.
    return std::copysign(swipeDampingStart + 0.2 * (magnitude - swipeDampingStart), raw);
}

// Running is tested before opening, as a long swipe passes both distances. With two actions on the
// right, 210 runs the front one, 100 rests at 2 * 84 + 8 = 176, and 30 falls through to rest at 0.
SwipeRelease swipeRelease(double offset, const SwipeActionLists& lists) {
    if (offset > swipeRunDistance && !lists.right.empty()) return {lists.right.front(), 0};
    if (offset < -swipeRunDistance && !lists.left.empty()) return {lists.left.front(), 0};
    if (offset > swipeOpenDistance) return {std::nullopt, double(lists.right.size()) * swipeButtonSlot + 8};
    if (offset < -swipeOpenDistance) return {std::nullopt, -(double(lists.left.size()) * swipeButtonSlot + 8)};
    return {};
}

double SwipeGesture::offset(const std::string& rowID) const {
    const auto found = offsets_.find(rowID);
    return found == offsets_.end() ? 0 : found->second;
}

void SwipeGesture::setOffset(const std::string& rowID, double value) {
    const auto found = offsets_.find(rowID);
    if (found != offsets_.end() && found->second == value) return;
    // A row without an entry already counts as at rest, so storing 0 for it must not raise the
    // revision.
    if (found == offsets_.end() && value == 0) return;
    offsets_[rowID] = value;
    ++revision_;
}

void SwipeGesture::close(const std::optional<std::string>& rowID) {
    if (rowID) {
        setOffset(*rowID, 0);
        return;
    }
    bool moved = false;
    for (const auto& [id, value] : offsets_) moved = moved || value != 0;
    offsets_.clear();
    if (moved) ++revision_;
}

void SwipeGesture::applyOffset(const SwipeActionLists& lists) {
    if (active_) setOffset(*active_, swipeOffset(start_ + dx_, lists));
}

SwipeGesture::Result SwipeGesture::handle(const ScrollInput& input, const SwipeActionLists& lists) {
    using Phase = ScrollInput::Phase;
    if (!input.precise) return {};
    // Inertia carries no phase of its own, so what became of the last gesture decides: after a
    // swipe it is swallowed until the next gesture begins, or the list would scroll on.
    if (input.momentum) return {swallowMomentum_, std::nullopt};

    switch (input.phase) {
        case Phase::began:
        case Phase::mayBegin: {
            swallowMomentum_ = false;
            active_.reset();
            for (const auto& [id, frame] : frames_)
                if (frame.contains(input.x, input.y)) {
                    active_ = id;
                    break;
                }
            // A row that stands open is dragged on from where it is instead of jumping to 0.
            start_ = active_ ? offset(*active_) : 0;
            dx_ = dy_ = 0;
            locked_ = false;
            return {};
        }
        default: break;
    }
    if (!active_) return {};

    switch (input.phase) {
        case Phase::changed: {
            dx_ += input.inverted ? input.deltaX : -input.deltaX;
            dy_ += std::abs(input.deltaY);
            if (locked_) {
                applyOffset(lists);
                return {true, std::nullopt};
            }
            // dx_ is a signed sum, dy_ a sum of magnitudes. With 8 across and 5 down the row locks
            // (8 > 6); with 7 down it does not yet (8 < 8.4).
            if (std::abs(dx_) > 6 && std::abs(dx_) > 1.2 * dy_) {
                locked_ = true;
                // Only one row stands open at a time.
                for (auto& [id, value] : offsets_)
                    if (id != *active_ && value != 0) {
                        value = 0;
                        ++revision_;
                    }
                applyOffset(lists);
                return {true, std::nullopt};
            }
            if (dy_ > 10) active_.reset();  // a vertical scroll: the list takes the rest
            return {};
        }
        case Phase::ended:
        case Phase::cancelled: {
            if (locked_) {
                swallowMomentum_ = true;
                // The result takes its copy of the row id before active_ is reset.
                Result result{true, active_};
                active_.reset();
                locked_ = false;
                return result;
            }
            active_.reset();
            locked_ = false;
            return {};
        }
        default: return {locked_, std::nullopt};
    }
}

}  // namespace nimbra::app
