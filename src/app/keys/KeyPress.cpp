/*
 * Copies a key event and the window's state at that moment into one value for the shortcuts to
 * read.
 */
#include "keys/KeyPress.h"

#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QWindow>

#include "keys/WindowFocus.h"

namespace nimbra::app {

namespace {

std::string charactersOf(const QKeyEvent& event) {
    const int key = event.key();
    // Letters by their key, so that Caps Lock does not turn "j" into "J".
    if (key >= Qt::Key_A && key <= Qt::Key_Z) {
        // Key J is 9 past Key_A: with Shift 'A' + 9 gives "J", without it 'a' + 9 gives "j".
        const char letter = static_cast<char>((event.modifiers() & Qt::ShiftModifier) ? 'A' + (key - Qt::Key_A)
                                                                                         : 'a' + (key - Qt::Key_A));
        return std::string(1, letter);
    }
    return event.text().toStdString();
}

}  // namespace

KeyPress keyPress(QWindow* window, const QKeyEvent& event) {
    KeyPress press;
    press.key = event.key();
    press.modifiers = event.modifiers();
    press.characters = charactersOf(event);
    // Without a window the flags stay false and endEditing stays empty, so test it before calling.
    if (!window) return press;
    press.windowID = window->objectName().toStdString();
    if (auto* quick = qobject_cast<QQuickWindow*>(window)) {
        const QQuickItem* focused = quick->activeFocusItem();
        // An editor with no readOnly property counts as editable.
        press.editingText =
            (isTextEditor(focused) && !focused->property("readOnly").toBool()) || focusInPageField(*quick);
        press.sheetShown = overlayShowsSheet(*quick);
        press.inSideSection = focusInSideSection(*quick);
        // Holds a bare pointer: call it only while the window exists.
        press.endEditing = [quick] { focusWindow(*quick); };
    }
    return press;
}

}  // namespace nimbra::app
