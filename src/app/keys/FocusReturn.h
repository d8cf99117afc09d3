#pragma once
// A layer gives the keys back to where they were when it closes. A dialog, sheet, popover,
// menu or the command palette takes the focus while it shows; as it goes, the focus falls
// to the window (or to a scope around the item that held it), and the caret of a field, a
// mail's page or the message being written would stay without the keys: the letters typed
// next would run as commands. The item that held the focus before the layer took it gets
// it back, unless the focus went somewhere of its own meanwhile (the layer gave it to an
// item, or a press outside the layer chose where it goes) or that item no longer shows.
// A key that comes before the return is done is held until it is: the router asks for the
// return before it routes each press.
#include <QObject>
#include <QPointer>
#include <vector>

class QQuickItem;
class QQuickWindow;

namespace nimbra::app {

class FocusReturn final : public QObject {
public:
    explicit FocusReturn(QObject* parent = nullptr);
    ~FocusReturn() override;
    FocusReturn(const FocusReturn&) = delete;
    FocusReturn& operator=(const FocusReturn&) = delete;

    // Gives the keys back now, where a layer of the window closed and they are due back;
    // true when it did.
    bool giveBack(QQuickWindow& window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Where the keys of one window were before a layer took them.
    struct Held {
        QPointer<QQuickWindow> window;
        QPointer<QQuickItem> before;  // the item outside every layer that last held the focus
        bool inLayer = false;         // a layer holds the focus now
        bool due = false;             // a layer closed and the keys go back to `before`
    };
    Held& heldFor(QQuickWindow& window);
    void focusTaken(QQuickItem& item);
    void pressed(QQuickItem& item);

    std::vector<Held> held_;
};

}  // namespace nimbra::app
