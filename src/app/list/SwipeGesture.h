#pragma once
// The state of two-finger horizontal swipes over the rows of one thread list: which row
// the fingers drive, how far every moved row stands from rest, and when a gesture is a
// swipe rather than a vertical scroll. Pure state: the tracker feeds it scroll events
// and runs the action a finished swipe asks for.
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "list/SwipeActions.h"

namespace nimbra::app {

// One scroll event as the platform reports it.
struct ScrollInput {
    enum class Phase { none, mayBegin, began, changed, stationary, ended, cancelled };
    Phase phase = Phase::none;
    bool momentum = false;  // inertia after the fingers left
    bool precise = true;    // a trackpad's pixel deltas rather than a wheel's steps
    bool inverted = false;  // natural scrolling
    double deltaX = 0;
    double deltaY = 0;
    double x = 0;  // pointer in window coordinates, origin top left
    double y = 0;
};

struct RowFrame {
    double x = 0, y = 0, width = 0, height = 0;
    bool contains(double px, double py) const { return px >= x && px < x + width && py >= y && py < y + height; }
    friend bool operator==(const RowFrame&, const RowFrame&) = default;
};

// What a released row does: run an action (and close), or come to rest at an offset.
struct SwipeRelease {
    std::optional<SwipeAction> action;
    double restOffset = 0;
    friend bool operator==(const SwipeRelease&, const SwipeRelease&) = default;
};

// Rows follow the fingers up to this distance; further on they move a fifth as fast.
inline constexpr double swipeDampingStart = 260;
// A release beyond this distance runs the primary action.
inline constexpr double swipeRunDistance = 200;
// A release within this distance closes the row.
inline constexpr double swipeOpenDistance = 44;
// The slot of one uncovered button.
inline constexpr double swipeButtonSlot = 84;

// The offset a row takes for a raw drag distance: none towards a side without actions,
// damped beyond the damping start.
double swipeOffset(double raw, const SwipeActionLists& lists);
// What a row released at `offset` does.
SwipeRelease swipeRelease(double offset, const SwipeActionLists& lists);

class SwipeGesture {
public:
    struct Result {
        bool consumed = false;
        std::optional<std::string> finished;  // the row whose swipe just ended
    };

    Result handle(const ScrollInput& input, const SwipeActionLists& lists);

    double offset(const std::string& rowID) const;
    const std::map<std::string, double>& offsets() const { return offsets_; }
    void setOffset(const std::string& rowID, double offset);
    // Returns one row (or, without an id, every row) to rest.
    void close(const std::optional<std::string>& rowID);

    void setFrame(const std::string& rowID, const RowFrame& frame) { frames_[rowID] = frame; }
    void removeFrame(const std::string& rowID) { frames_.erase(rowID); }
    const std::optional<std::string>& active() const { return active_; }
    bool locked() const { return locked_; }
    // Grows by one whenever an offset changes.
    std::uint64_t revision() const { return revision_; }

private:
    void applyOffset(const SwipeActionLists& lists);

    std::map<std::string, double> offsets_;
    std::map<std::string, RowFrame> frames_;
    std::optional<std::string> active_;
    double start_ = 0;
    double dx_ = 0;
    double dy_ = 0;
    bool locked_ = false;
    bool swallowMomentum_ = false;
    std::uint64_t revision_ = 0;
};

}  // namespace nimbra::app
