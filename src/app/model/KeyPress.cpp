#include "model/KeyPress.h"

#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QWindow>

namespace nimbra::app {

namespace {

bool isTextEditor(const QQuickItem* item) {
    return item && (item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit"));
}

// Sheets, dialogs and menus are popups in the window's overlay layer. A modal one puts
// its dimmer there; a menu takes the focus. Tool tips do neither, so they do not count.
bool overlayShowsPopup(QQuickWindow* window) {
    const QQuickItem* root = window->contentItem();
    if (!root) return false;
    const QQuickItem* focused = window->activeFocusItem();
    for (const QQuickItem* layer : root->childItems()) {
        if (!layer->inherits("QQuickOverlay")) continue;
        if (focused && layer->isAncestorOf(focused)) return true;
        for (const QQuickItem* child : layer->childItems())
            if (child->isVisible() && !child->inherits("QQuickPopupItem")) return true;
    }
    return false;
}

std::string charactersOf(const QKeyEvent& event) {
    const int key = event.key();
    // Letters by their key, so that Caps Lock does not turn "j" into "J".
    if (key >= Qt::Key_A && key <= Qt::Key_Z) {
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
    if (!window) return press;
    press.windowID = window->objectName().toStdString();
    if (auto* quick = qobject_cast<QQuickWindow*>(window)) {
        QQuickItem* focused = quick->activeFocusItem();
        press.editingText = isTextEditor(focused);
        press.sheetShown = overlayShowsPopup(quick);
        press.endEditing = [quick] {
            if (QQuickItem* item = quick->activeFocusItem()) item->setFocus(false);
            if (QQuickItem* content = quick->contentItem()) content->forceActiveFocus();
        };
    }
    return press;
}

}  // namespace nimbra::app
