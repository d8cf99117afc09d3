#pragma once
// What holds the keyboard in a Qt Quick window: a text field, a popup (sheet, dialog,
// menu, popover), a field of a mail's own page, the pane of a side section, or the window
// itself.
class QObject;
class QQuickItem;
class QQuickWindow;

namespace nimbra::app {

// The item is a text field or text area.
bool isTextEditor(const QQuickItem* item);
// The mail's web page whose view holds the focus, if any. Every key without Ctrl, Alt or
// Meta typed there goes to the page first; the page hands back what it does not use.
QQuickItem* focusedPage(QQuickWindow& window);
// The focus is on one of the page's own fields, at any depth of its frames (a text field
// or area, a part or a whole body that can be edited, a choice), as the page last said.
bool focusInPageField(QQuickWindow& window);
// The page's field state is not known yet: a press of the mouse in the page whose outcome
// the page has not reported. Only the page's report ends it, never a clock.
bool pageFieldUnknown(QQuickWindow& window);
// A press of the mouse reached `item`, Tab was typed there or moved the focus to it:
// inside a mail's page, the page's field state is unknown until the page next reports it.
void markPageFieldUnknown(QQuickItem& item);
// `receiver` is the item a page hands the keys it does not use to: the parent of the
// page's view, while that page holds the focus.
bool receivesKeysLeftByPage(QQuickWindow& window, const QQuickItem& receiver);
// The focus is in a text field or inside a popup, dialog or menu: such an item gets every
// key before the shortcuts do (but the keys of the shortcuts sheet held with Ctrl).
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
// A layer holds the keys while it shows: a dialog, sheet or menu over the window (a modal
// popup's dimmer shows, or the focus is inside a popup), or the command palette (an item
// that says `holdsKeys` holds the focus). Its item gets every key first, and what it leaves
// reaches no command under it.
bool layerHoldsKeys(QQuickWindow& window);
// The focus is inside such a layer, where the keys it holds go.
bool focusInLayer(QQuickWindow& window);
// The item shows in a layer that holds the keys: in a popup, or in the palette.
bool inLayer(const QQuickItem* item);
// The item an object belongs to: itself, the item it is declared in, or the item of the
// popup it is declared in (a menu's action). None for an object of no window.
const QQuickItem* itemOf(const QObject* object);
// A press of the mouse reached `item`: inside a part of the window that says
// `takesKeysOnPress` (the thread list, its header and tabs), the window takes the keys from
// a focused item outside that part, as the field of the Ask pane still shown beside it.
void takeKeysOnPress(QQuickItem& item);
// The focus is inside the pane of a side section (contacts, notes, files…).
bool focusInSideSection(QQuickWindow& window);
// Closes the innermost open popup that closes on Escape (tool tips do not count); false
// when there is none.
bool closeInnermostPopup(QQuickWindow& window);

}  // namespace nimbra::app
