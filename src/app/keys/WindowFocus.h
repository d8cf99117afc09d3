#pragma once
// What holds the keyboard in a Qt Quick window: a text field, a popup (sheet, dialog,
// menu, popover), a field of a mail's own page, the pane of a side section, or the window
// itself.
class QQuickItem;
class QQuickWindow;

namespace nimbra::app {

// The item is a text field or text area.
bool isTextEditor(const QQuickItem* item);
// The focus is in a mail's web page, on one of the page's own fields (a text field or
// area, a part that can be edited, a choice), as the page reports it, or may be: a press
// of the mouse in the page whose outcome the page has not reported yet. The page takes
// the keys typed there.
bool focusInPageField(QQuickWindow& window);
// A press of the mouse reached `item`: inside a mail's page, the page's field state is
// unknown until the page next reports it.
void markPagePress(QQuickItem& item);
// The focus is in a text field, inside a popup, dialog or menu, or in a field of a mail's
// page: such an item gets every key before the shortcuts do.
bool focusTakesKeysFirst(QQuickWindow& window);
// Gives the keys to the window itself: the focused item lets go of the focus, and so does
// every focus scope around it, which would otherwise hand the focus back to it (a web
// page's view does, to the field it holds).
void focusWindow(QQuickWindow& window);
// The focused item is hidden (its pane closed, its section left, its popup gone): the
// window takes the keys back. True when it did.
bool releaseHiddenFocus(QQuickWindow& window);
// A sheet, dialog or menu is open over the window: a modal popup's dimmer shows, or the
// focus is inside a popup.
bool overlayShowsSheet(QQuickWindow& window);
// The focus is inside the pane of a side section (contacts, notes, files…).
bool focusInSideSection(QQuickWindow& window);
// Closes the innermost open popup that closes on Escape (tool tips do not count); false
// when there is none.
bool closeInnermostPopup(QQuickWindow& window);

}  // namespace nimbra::app
