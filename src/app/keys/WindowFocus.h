#pragma once
// What holds the keyboard in a Qt Quick window: a text field, a popup (sheet, dialog,
// menu, popover), the pane of a side section, or the window itself.
class QQuickItem;
class QQuickWindow;

namespace nimbra::app {

// The item is a text field or text area.
bool isTextEditor(const QQuickItem* item);
// The focus is in a text field, or inside a popup, dialog or menu: such an item gets
// every key before the shortcuts do.
bool focusTakesKeysFirst(QQuickWindow& window);
// A sheet, dialog or menu is open over the window: a modal popup's dimmer shows, or the
// focus is inside a popup.
bool overlayShowsSheet(QQuickWindow& window);
// The focus is inside the pane of a side section (contacts, notes, files…).
bool focusInSideSection(QQuickWindow& window);
// Closes the innermost open popup that closes on Escape (tool tips do not count); false
// when there is none.
bool closeInnermostPopup(QQuickWindow& window);

}  // namespace nimbra::app
