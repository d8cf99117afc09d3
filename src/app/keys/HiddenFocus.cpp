/*
 * Filters the whole application's events for focus changes, keeps one connection to the item
 * focused last, and leaves the release to a queued check.
 */
#include "keys/HiddenFocus.h"

#include <QCoreApplication>
#include <QQuickItem>
#include <QQuickWindow>

#include "keys/WindowFocus.h"

namespace nimbra::app {

HiddenFocus::HiddenFocus(QObject* parent) : QObject(parent) {
    if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

HiddenFocus::~HiddenFocus() {
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

bool HiddenFocus::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn)
        if (auto* item = qobject_cast<QQuickItem*>(watched)) watch(item);
    return false;
}

void HiddenFocus::watch(QQuickItem* item) {
    if (item == focused_) return;
    // Only the latest item stays connected; an earlier one that hides later no longer matters.
    QObject::disconnect(hides_);
    focused_ = item;
    hides_ = connect(item, &QQuickItem::visibleChanged, this, &HiddenFocus::check, Qt::QueuedConnection);
    // It may be hidden already, as a field of a pane that goes is given the focus back.
    QMetaObject::invokeMethod(this, &HiddenFocus::check, Qt::QueuedConnection);
}

void HiddenFocus::check() {
    QQuickItem* item = focused_;
    // Null when the item was destroyed before the queued call ran; one shown again by then keeps
    // the focus.
    if (!item || item->isVisible()) return;
    QQuickWindow* window = item->window();
    if (window && window->activeFocusItem() == item) releaseHiddenFocus(*window);
}

}  // namespace nimbra::app
