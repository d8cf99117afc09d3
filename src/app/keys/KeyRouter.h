#pragma once
// The one place that decides where a key press of any of the app's windows goes:
//   1. a text field, a popup or a dialog with the focus gets the key first;
//   2. Escape that it leaves closes the innermost open popup, and nothing more;
//   3. only a key that neither used reaches the menus' shortcuts and then the main
//      window's single-key shortcuts.
// Qt offers every press to the window as a shortcut override before it tries the
// shortcuts; the router delivers the press to the focused item at that moment. A press
// the item took is kept from the shortcuts; one it left goes on to them, and is never
// delivered to the item a second time. A field of a mail's page takes every key but
// Escape, which leaves it as it leaves any field: what the page does not use of a key is
// handed to the page's own item, never to the window. A hidden item never holds the keys
// (HiddenFocus).
#include <QObject>
#include <QPointer>
#include <QWindow>
#include <functional>
#include <optional>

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
    // Delivers the press to the window's focused item (and up its parents); true when
    // one of them accepted it.
    bool offer(QQuickWindow& window, const QKeyEvent& event);

    // A press delivered to the focused item at its override, and whether it was used.
    struct Offered {
        QPointer<QWindow> window;
        int key = 0;
        Qt::KeyboardModifiers modifiers;
        bool used = false;
    };

    std::function<bool(const KeyPress&)> singleKeys_;
    std::optional<Offered> offered_;
    HiddenFocus hiddenFocus_;
};

}  // namespace nimbra::app
