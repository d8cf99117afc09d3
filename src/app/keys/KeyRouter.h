#pragma once
// The one place that decides where a key press of any of the app's windows goes:
//   1. a text field, a popup or a dialog with the focus gets the key first;
//   2. Escape that it leaves closes the innermost open popup, and nothing more;
//   3. only a key that neither used reaches the menus' shortcuts and then the main
//      window's single-key shortcuts.
// Qt offers every press to the window as a shortcut override before it tries the
// shortcuts; the router delivers the press to the focused item at that moment. A press
// the item took is kept from the shortcuts; one it left goes on to them, and is never
// delivered to the item a second time. The keys the shortcuts sheet shows held with Ctrl
// (Ctrl+K, Ctrl+N…) go to the shortcuts first from every field, unless the field names
// the key as one of its own (the composer's Ctrl+K adds a link).
// A dialog, a sheet, a menu or the command palette holds the keys while it shows: its
// focused item gets each key first, and what it leaves reaches no shortcut under it (Ctrl+K
// in a dialog of the composer opens no palette behind it; Ctrl+Return typed in the
// palette sends no reply), also where the layer closes on that very press; Escape it leaves
// still closes it. As it closes, the keys go back to where they were (FocusReturn).
// A mail's page that holds the focus gets every key without Ctrl, Alt or Meta, whatever it
// holds (a field deep in its frames, an editable body): the engine hands back each key the
// page did not use, and only those reach the single-key shortcuts. Of the keys held with
// Ctrl, a field of the page keeps those that edit text; the others are the window's
// commands first. Escape never goes to the page; it leaves the page's field as it leaves
// any field. While a press or Tab may be moving the focus in the page, the keys that edit a
// field go to the page until it says where the focus went. A hidden item never holds the
// keys (HiddenFocus); a press in the thread list takes them from a field beside it
// (takeKeysOnPress).
#include <QObject>
#include <QPointer>
#include <QWindow>
#include <functional>
#include <optional>

#include "keys/FocusReturn.h"
#include "keys/HiddenFocus.h"
#include "keys/KeyPress.h"

class QKeyEvent;
class QQuickWindow;

namespace nimbra::app {

class KeyRouter final : public QObject {
public:
    // `singleKeys` gets each press no item or shortcut used; true when it consumed it.
    explicit KeyRouter(std::function<bool(const KeyPress&)> singleKeys, QObject* parent = nullptr);
    ~KeyRouter() override;
    KeyRouter(const KeyRouter&) = delete;
    KeyRouter& operator=(const KeyRouter&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Where a press goes at its override: to the focused item first, to the shortcuts
    // first (kept from the focused item), the window's own way, or to the layer that holds
    // the keys and no further.
    enum class Route { item, shortcuts, window, layer };
    static Route routeOf(QQuickWindow& window, const QKeyEvent& key);
    // A key a mail's page did not use, handed back to the item around the page.
    bool leftByPage(QQuickItem& receiver, QKeyEvent& key);
    // Delivers the press to the window's focused item (and up its parents); true when
    // one of them accepted it.
    bool offer(QQuickWindow& window, const QKeyEvent& event);

    // A press delivered to the focused item at its override, and whether it was used.
    struct Offered {
        QPointer<QWindow> window;
        int key = 0;
        Qt::KeyboardModifiers modifiers;
        Route route = Route::item;
        bool used = false;
    };

    std::function<bool(const KeyPress&)> singleKeys_;
    std::optional<Offered> offered_;
    HiddenFocus hiddenFocus_;
    FocusReturn focusReturn_;
};

}  // namespace nimbra::app
