#pragma once
// One key-down as the single-key shortcuts see it: the window it was typed in, the key,
// its modifiers and characters, and what the window shows at that moment. Built from a
// Qt key event by `keyPress`; tests build it by hand.
#include <Qt>
#include <functional>
#include <string>

class QKeyEvent;
class QWindow;

namespace nimbra::app {

struct KeyPress {
    std::string windowID;  // the window's object name; empty when the event has no window
    int key = 0;           // Qt::Key
    Qt::KeyboardModifiers modifiers;
    // The characters typed, Shift applied but not Caps Lock: Shift-3 gives "#" (on a US
    // layout), J gives "j" and Shift-J "J".
    std::string characters;
    // The focus is in a text field or text area that can be typed in, or in a field of a
    // mail's page.
    bool editingText = false;
    bool sheetShown = false;   // a sheet, dialog or menu is open over the window
    bool inSideSection = false;  // the focus is in the pane of a side section (notes, files…)
    // Ends the editing of the focused text, leaving no item focused.
    std::function<void()> endEditing;

    // Control, Alt (Option) or Meta (Command) held; Shift, the keypad flag and the group
    // switch of AltGr do not count.
    bool hasCommandModifier() const {
        return (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != 0;
    }
};

// The key press of a key event delivered to a window.
KeyPress keyPress(QWindow* window, const QKeyEvent& event);

}  // namespace nimbra::app
