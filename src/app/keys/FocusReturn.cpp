#include "keys/FocusReturn.h"

#include <QCoreApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <algorithm>
#include <utility>

#include "keys/WindowFocus.h"

namespace nimbra::app {

namespace {

// The focus fell back rather than went to an item of its own: to the window's root, to a
// focus scope around the item that held the keys before, or to a scope left with nothing
// to focus (the loader of a layer that went).
bool fellBack(const QQuickWindow& window, const QQuickItem& item, const QQuickItem* before) {
    return &item == window.contentItem() || !item.parentItem() || (before && item.isAncestorOf(before)) ||
           (item.isFocusScope() && !item.scopedFocusItem());
}

// The item may take the keys: it still shows, in this window, and takes input.
bool canTakeKeys(const QQuickItem* item, const QQuickWindow& window) {
    return item && item->window() == &window && item->isVisible() && item->isEnabled();
}

}  // namespace

FocusReturn::FocusReturn(QObject* parent) : QObject(parent) {
    if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

FocusReturn::~FocusReturn() {
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

bool FocusReturn::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::FocusIn && type != QEvent::MouseButtonPress) return false;
    if (auto* item = qobject_cast<QQuickItem*>(watched)) {
        if (type == QEvent::FocusIn) focusTaken(*item);
        else pressed(*item);
    }
    return false;
}

FocusReturn::Held& FocusReturn::heldFor(QQuickWindow& window) {
    std::erase_if(held_, [](const Held& held) { return !held.window; });
    const auto found = std::ranges::find(held_, &window, [](const Held& held) { return held.window.data(); });
    if (found != held_.end()) return *found;
    return held_.emplace_back(Held{.window = &window, .before = nullptr});
}

void FocusReturn::focusTaken(QQuickItem& item) {
    QQuickWindow* window = item.window();
    if (!window) return;
    Held& held = heldFor(*window);
    if (inLayer(&item)) {
        // Into a layer, or from one layer to another: the keys go back to where they were
        // before the first.
        held.inLayer = true;
        held.due = false;
        return;
    }
    const bool fromLayer = std::exchange(held.inLayer, false);
    if (fellBack(*window, item, held.before)) {
        if (fromLayer && held.before && held.before != &item) {
            held.due = true;
            // Once the events of the moment are done: the layer may still give the focus to
            // an item of its choice as it closes.
            QMetaObject::invokeMethod(
                this, [this, target = QPointer<QQuickWindow>(window)] { if (target) giveBack(*target); },
                Qt::QueuedConnection);
        } else if (!held.due) {
            held.before = nullptr;  // the keys were given to the window itself
        }
        return;
    }
    held.before = &item;
    held.due = false;
}

void FocusReturn::pressed(QQuickItem& item) {
    QQuickWindow* window = item.window();
    if (!window || inLayer(&item)) return;
    // A press outside the layer that holds the keys, or that is closing, decides where the
    // keys go from now on: the layer closes on it and lets go of the focus.
    Held& held = heldFor(*window);
    if (!held.inLayer && !held.due) return;
    held.before = nullptr;
    held.due = false;
}

bool FocusReturn::giveBack(QQuickWindow& window) {
    const auto found = std::ranges::find(held_, &window, [](const Held& held) { return held.window.data(); });
    if (found == held_.end() || !found->due) return false;
    found->due = false;
    QQuickItem* before = found->before;
    const QQuickItem* focused = window.activeFocusItem();
    // Not where another layer took the keys meanwhile, nor where they went to an item since.
    if (!canTakeKeys(before, window) || focusInLayer(window) || (focused && !fellBack(window, *focused, before)))
        return false;
    before->forceActiveFocus(Qt::PopupFocusReason);
    return true;
}

}  // namespace nimbra::app
