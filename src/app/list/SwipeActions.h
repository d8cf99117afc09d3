#pragma once
// What each swipe action is called and how it looks on the button a swiped row uncovers.
// The actions themselves (and their raw values, which the preferences store) are the
// `SwipeAction` choices; running one is the app model's `perform`.
#include <QColor>
#include <string>
#include <vector>

#include "model/Thread.h"
#include "prefs/PrefsChoices.h"

namespace nimbra::app {

class Prefs;

// The button text; read and star name what they would do to this thread.
std::string label(SwipeAction action, const ThreadSummary& thread);
// The symbol name of the button.
std::string icon(SwipeAction action, const ThreadSummary& thread);
// The fill of the button.
QColor color(SwipeAction action);
// The title of the action in the settings pickers.
std::string pickerTitle(SwipeAction action);

// The actions a swipe uncovers on each side, primary first, with "none" left out. The
// right list belongs to a row moved to the right (positive offsets).
struct SwipeActionLists {
    std::vector<SwipeAction> right;
    std::vector<SwipeAction> left;
    friend bool operator==(const SwipeActionLists&, const SwipeActionLists&) = default;
};

SwipeActionLists swipeActionLists(SwipeAction rightPrimary, SwipeAction rightSecondary, SwipeAction leftPrimary,
                                  SwipeAction leftSecondary);
SwipeActionLists swipeActionLists(const Prefs& prefs);

}  // namespace nimbra::app
