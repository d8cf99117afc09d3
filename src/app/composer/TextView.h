#pragma once
// The live text view of a composer body, as the rich text controller drives it: its
// document, its selection and its focus. The QML text area is one such view; tests use
// a bare document. The view reports its own selection changes to the controller.

#include <functional>

class QObject;
class QTextDocument;

namespace nimbra::app {

class TextView {
public:
    virtual ~TextView() = default;
    // The view's document; it belongs to the view.
    virtual QTextDocument* document() const = 0;
    virtual int selectionStart() const = 0;
    virtual int selectionEnd() const = 0;
    // Selects from `start` to `end`; the cursor stands at `end`.
    virtual void select(int start, int end) = 0;
    // False while the view refuses changes (read-only).
    virtual bool isEditable() const = 0;
    // Gives the view the keyboard focus of its window.
    virtual void focus() = 0;
    // True while a popup of the view's window (a dialog, a menu) has the keyboard focus.
    virtual bool popupHasKeys() const { return false; }
    // Runs `then` once the view's window has drawn its next frame (or, should it draw
    // none, after a limit), unless `context` is gone by then; at once for a view that is
    // drawn nowhere.
    virtual void afterDrawn(QObject* context, std::function<void()> then) {
        (void)context;
        then();
    }
};

}  // namespace nimbra::app
