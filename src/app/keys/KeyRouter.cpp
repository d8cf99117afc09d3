#include "keys/KeyRouter.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QQuickItem>
#include <QQuickWindow>

#include "keys/EditingKeys.h"
#include "keys/ShortcutTable.h"
#include "keys/WindowFocus.h"

namespace nimbra::app {

KeyRouter::KeyRouter(std::function<bool(const KeyPress&)> singleKeys, QObject* parent)
    : QObject(parent), singleKeys_(std::move(singleKeys)) {
    if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

KeyRouter::~KeyRouter() {
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

bool KeyRouter::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseButtonPress) {
        // A press may put the focus in a field of a mail's page; the page says so only a
        // moment later, and until it does its field's own Ctrl keys stay with it.
        if (auto* item = qobject_cast<QQuickItem*>(watched)) {
            markPageFieldUnknown(*item);
            takeKeysOnPress(*item);
        }
        return false;
    }
    if (type == QEvent::FocusIn) {
        // So may Tab, which moves the focus into a mail's page: the page puts it on its
        // first field or link, and says which only a moment later.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        auto* item = qobject_cast<QQuickItem*>(watched);
        if (item && (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason)) markPageFieldUnknown(*item);
        return false;
    }
    if (type == QEvent::Shortcut) {
        // While a layer holds the keys, only its own shortcuts act (Return in a popover
        // presses its button): the window's would act on what lies under it. A press the
        // layer held stays held when the layer closes on it (a dialog's field takes
        // Ctrl+Return as Return, and the dialog goes): the message under it must not go
        // out with the same press.
        const QQuickItem* owner = itemOf(watched);
        if (offered_ && offered_->route == Route::layer) return !inLayer(owner);
        auto* window = qobject_cast<QQuickWindow*>(QGuiApplication::focusWindow());
        return window && layerHoldsKeys(*window) && !inLayer(owner);
    }
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress) return false;
    auto& key = *static_cast<QKeyEvent*>(event);
    // Only the press as it reaches a window, and a key a page hands back; the same press
    // delivered on to an item passes (so do the presses offered to items here).
    auto* window = qobject_cast<QQuickWindow*>(watched);
    if (!window) {
        auto* item = qobject_cast<QQuickItem*>(watched);
        return type == QEvent::KeyPress && item && leftByPage(*item, key);
    }

    if (type == QEvent::ShortcutOverride) {
        offered_.reset();
        // Where the focus is moving, the key goes where the focus is going.
        releaseHiddenFocus(*window);
        focusReturn_.giveBack(*window);
        const Route route = routeOf(*window, key);
        // Tab moves the focus inside a mail's page, and the page says where only a moment
        // later: until it does, the keys that edit a field go to the page.
        if (route == Route::item && (key.key() == Qt::Key_Tab || key.key() == Qt::Key_Backtab))
            if (QQuickItem* focused = window->activeFocusItem()) markPageFieldUnknown(*focused);
        // Kept from the focused item, which would take it for itself, but not accepted: the
        // shortcuts act on it, and one that none takes reaches the item as a plain press.
        if (route == Route::shortcuts) return true;
        bool used = false;
        if (route == Route::item || route == Route::layer) {
            // A layer's keys go to what it holds, never to an item under it.
            used = (route == Route::item || focusInLayer(*window)) && offer(*window, key);
            offered_ = Offered{window, key.key(), key.modifiers(), route, used};
        }
        if (!used && key.key() == Qt::Key_Escape && closeInnermostPopup(*window)) {
            used = true;
            offered_ = Offered{window, key.key(), key.modifiers(), route, used};
        }
        if (used) {
            key.accept();
            return true;
        }
        // The shortcuts may act on it. An item that had the key and left it does not get the
        // override on top: a text that cannot be edited would take that, and keep Ctrl+K
        // from the shortcuts. Kept from the window but not accepted, it overrides nothing.
        return offered_.has_value();
    }

    // The press that follows the override: the focused item had it already, so it is not
    // delivered again; only a key the item left may still be a single-key shortcut.
    const std::optional<Offered> offered = std::exchange(offered_, std::nullopt);
    const bool seen = offered && offered->window == window && offered->key == key.key() &&
                      offered->modifiers == key.modifiers();
    if (seen && offered->used) return true;
    // What a layer left goes no further, though the layer closed on it; Escape alone goes on
    // to close the palette.
    if (seen && offered->route == Route::layer && key.key() != Qt::Key_Escape) return true;
    // Like the menus' shortcuts, the single keys act only in the window the desktop has
    // focused: where no window is focused, keys reach the one under the pointer, and a
    // person typing blind there must not act on mail.
    const bool focused = window == QGuiApplication::focusWindow();
    const bool handled = focused && singleKeys_ && singleKeys_(keyPress(window, key));
    return handled || seen;
}

KeyRouter::Route KeyRouter::routeOf(QQuickWindow& window, const QKeyEvent& key) {
    if (layerHoldsKeys(window)) return Route::layer;
    const QQuickItem* focused = window.activeFocusItem();
    if (isHeldShortcut(key.keyCombination())) {
        const QStringList own = focused ? focused->property("ownShortcuts").toStringList() : QStringList();
        const QString portable = QKeySequence(key.keyCombination()).toString(QKeySequence::PortableText);
        if (!own.contains(portable)) return Route::shortcuts;
    }
    if (focusedPage(window)) {
        // The page's field is left by Escape, as any field is, and the page never sees it.
        if (key.key() == Qt::Key_Escape) return Route::window;
        const bool held = (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != 0;
        // Every other plain key: what the page does not use comes back (leftByPage). A key
        // held with Ctrl that edits text is the field's own while a field may hold the focus
        // (Ctrl+Backspace deletes a word there), else the window's (Ctrl+Backspace trashes
        // the mail). Any other held key is the window's command first, from a field as from
        // the text (Ctrl+J asks the assistant); one no command takes reaches the page.
        if (!held || ((focusInPageField(window) || pageFieldUnknown(window)) && isEditingKey(key))) return Route::item;
        return Route::window;
    }
    return focusTakesKeysFirst(window) ? Route::item : Route::window;
}

bool KeyRouter::leftByPage(QQuickItem& receiver, QKeyEvent& key) {
    QQuickWindow* window = receiver.window();
    if (!window || !receivesKeysLeftByPage(*window, receiver)) return false;
    // The page had the key and did nothing with it: it may still be a single key, unless a
    // field of the page holds the focus (an arrow key at the edge of a text, a letter in a
    // choice). Either way it goes no further.
    if (window == QGuiApplication::focusWindow() && singleKeys_) singleKeys_(keyPress(window, key));
    return true;
}

bool KeyRouter::offer(QQuickWindow& window, const QKeyEvent& event) {
    // Delivered to the items themselves, as the window delivers a press: to the focused
    // item, then up its parents until one accepts. Sent to the window instead, a press
    // that did not come from the system would have the window try the shortcuts itself.
    QKeyEvent press(QEvent::KeyPress, event.key(), event.modifiers(), event.nativeScanCode(),
                    event.nativeVirtualKey(), event.nativeModifiers(), event.text(), event.isAutoRepeat(),
                    static_cast<quint16>(event.count()), event.device());
    for (QPointer<QQuickItem> item = window.activeFocusItem(); item; item = item->parentItem()) {
        // A popup's own item keeps every key it is given, though it acts on Tab and Escape
        // alone: any other is left to the popup's shortcuts (Return presses a popover's
        // default button), and what none of them takes goes no further.
        const int key = event.key();
        if (item->inherits("QQuickPopupItem") && key != Qt::Key_Tab && key != Qt::Key_Backtab && key != Qt::Key_Escape)
            return false;
        press.accept();
        QCoreApplication::sendEvent(item, &press);
        if (press.isAccepted()) return true;
        if (!item) break;  // the press closed what held it
    }
    return false;
}

}  // namespace nimbra::app
