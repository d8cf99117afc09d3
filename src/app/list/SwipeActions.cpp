/*
 * Gives each swipe action its button text, symbol name and fill, and turns the four preference
 * choices into the lists of actions a row can uncover. Only read and star look at the thread,
 * because they toggle. The order of the lists matters beyond drawing: swipeRelease runs the front
 * entry on a long swipe, so leaving out "none" here also decides what that swipe does.
 */
#include "list/SwipeActions.h"

#include "prefs/Prefs.h"

namespace nimbra::app {

namespace {
bool hasUnread(const ThreadSummary& thread) { return thread.unreadCount >= 1; }
}  // namespace

// One unread message is enough to offer "Read": a count of 2 gives "Read", a count of 0 gives
// "Unread". The switch has no default, so a compiler can warn when a new action lacks a case; the
// empty text after it serves only values outside the enumeration.
std::string label(SwipeAction action, const ThreadSummary& thread) {
    switch (action) {
        case SwipeAction::none: return "Nothing";
        case SwipeAction::archive: return "Archive";
        case SwipeAction::trash: return "Delete";
        case SwipeAction::read: return hasUnread(thread) ? "Read" : "Unread";
        case SwipeAction::star: return thread.flagged ? "Unstar" : "Star";
        case SwipeAction::snooze: return "Snooze";
        case SwipeAction::spam: return "Spam";
    }
    return {};
}

// Read and star test the same conditions as label does, so that symbol and text agree; change both
// together.
std::string icon(SwipeAction action, const ThreadSummary& thread) {
    switch (action) {
        case SwipeAction::none: return "circle";
        case SwipeAction::archive: return "archivebox.fill";
        case SwipeAction::trash: return "trash.fill";
        case SwipeAction::read: return hasUnread(thread) ? "envelope.open.fill" : "envelope.badge.fill";
        case SwipeAction::star: return thread.flagged ? "star.slash.fill" : "star.fill";
        case SwipeAction::snooze: return "clock.fill";
        case SwipeAction::spam: return "xmark.bin.fill";
    }
    return {};
}

QColor color(SwipeAction action) {
    switch (action) {
        case SwipeAction::none: return QColor::fromRgbF(0.56f, 0.56f, 0.58f);
        case SwipeAction::archive: return QColor::fromRgbF(0.49f, 0.38f, 0.96f);
        case SwipeAction::trash: return QColor::fromRgbF(0.93f, 0.27f, 0.30f);
        case SwipeAction::read: return QColor::fromRgbF(0.16f, 0.50f, 0.98f);
        case SwipeAction::star: return QColor::fromRgbF(0.98f, 0.66f, 0.10f);
        case SwipeAction::snooze: return QColor::fromRgbF(0.10f, 0.66f, 0.62f);
        case SwipeAction::spam: return QColor::fromRgbF(0.55f, 0.55f, 0.58f);
    }
    return {};
}

// No thread is at hand in the settings, so the title cannot follow a toggle's state.
std::string pickerTitle(SwipeAction action) {
    switch (action) {
        case SwipeAction::none: return "Nothing";
        case SwipeAction::archive: return "Archive";
        case SwipeAction::trash: return "Delete";
        case SwipeAction::read: return "Read / Unread";
        case SwipeAction::star: return "Star";
        case SwipeAction::snooze: return "Snooze";
        case SwipeAction::spam: return "Spam";
    }
    return {};
}

SwipeActionLists swipeActionLists(SwipeAction rightPrimary, SwipeAction rightSecondary, SwipeAction leftPrimary,
                                  SwipeAction leftSecondary) {
    SwipeActionLists lists;
    // With none as primary and star as secondary, right becomes {star}, and star is then what a
    // long swipe runs. An action chosen twice stays in the list twice.
    for (SwipeAction a : {rightPrimary, rightSecondary})
        if (a != SwipeAction::none) lists.right.push_back(a);
    for (SwipeAction a : {leftPrimary, leftSecondary})
        if (a != SwipeAction::none) lists.left.push_back(a);
    return lists;
}

SwipeActionLists swipeActionLists(const Prefs& prefs) {
    return swipeActionLists(prefs.swipeRightPrimary(), prefs.swipeRightSecondary(), prefs.swipeLeftPrimary(),
                            prefs.swipeLeftSecondary());
}

}  // namespace nimbra::app
