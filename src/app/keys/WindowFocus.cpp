#include "keys/WindowFocus.h"

#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <vector>

namespace nimbra::app {

namespace {

// Popup.CloseOnEscape
constexpr int closeOnEscape = 0x10;

// The overlay layer of the window, where open popups and their dimmers live.
QQuickItem* overlayOf(QQuickWindow& window) {
    const QQuickItem* content = window.contentItem();
    if (!content) return nullptr;
    for (QQuickItem* layer : content->childItems())
        if (layer->inherits("QQuickOverlay")) return layer;
    return nullptr;
}

bool inside(const QQuickItem* ancestor, const QQuickItem* item) {
    return ancestor && item && (ancestor == item || ancestor->isAncestorOf(item));
}

// Every popup declared in the item or below it, whether open or not. A popup is an object
// of the item that declares it, not an item; list delegates are reached as items.
void collectPopups(QQuickItem* item, std::vector<QObject*>& out) {
    for (QObject* child : item->children())
        if (child->inherits("QQuickPopup")) out.push_back(child);
    for (QQuickItem* child : item->childItems()) collectPopups(child, out);
}

// The item a popup draws in: its content item's parent.
QQuickItem* popupItemOf(const QObject* popup) {
    auto* content = popup->property("contentItem").value<QQuickItem*>();
    return content ? content->parentItem() : nullptr;
}

}  // namespace

bool isTextEditor(const QQuickItem* item) {
    return item && (item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit"));
}

QQuickItem* focusedPage(QQuickWindow& window) {
    for (QQuickItem* item = window.activeFocusItem(); item; item = item->parentItem())
        if (item->inherits("QQuickWebEngineView")) return item;
    return nullptr;
}

bool focusInPageField(QQuickWindow& window) {
    // The page's own property, which the message view keeps from the page's reports.
    const QQuickItem* page = focusedPage(window);
    return page && page->property("fieldFocused").toBool();
}

bool pageFieldUnknown(QQuickWindow& window) {
    const QQuickItem* page = focusedPage(window);
    return page && page->property("fieldPending").toBool();
}

void markPageFieldUnknown(QQuickItem& item) {
    for (QQuickItem* at = &item; at; at = at->parentItem())
        if (at->inherits("QQuickWebEngineView")) {
            if (at->metaObject()->indexOfProperty("fieldPending") >= 0) at->setProperty("fieldPending", true);
            return;
        }
}

bool receivesKeysLeftByPage(QQuickWindow& window, const QQuickItem& receiver) {
    const QQuickItem* page = focusedPage(window);
    return page && page->parentItem() == &receiver;
}

bool focusTakesKeysFirst(QQuickWindow& window) {
    QQuickItem* focused = window.activeFocusItem();
    return isTextEditor(focused) || inside(overlayOf(window), focused);
}

void focusWindow(QQuickWindow& window) {
    QQuickItem* content = window.contentItem();
    QQuickItem* focused = window.activeFocusItem();
    std::vector<QPointer<QQuickItem>> around;
    for (QQuickItem* item = focused; item && item != content; item = item->parentItem()) around.emplace_back(item);
    for (const QPointer<QQuickItem>& item : around)
        if (item && item->hasFocus()) item->setFocus(false);
    if (content) content->forceActiveFocus();
}

bool releaseHiddenFocus(QQuickWindow& window) {
    const QQuickItem* focused = window.activeFocusItem();
    if (!focused || focused == window.contentItem() || focused->isVisible()) return false;
    focusWindow(window);
    return true;
}

bool overlayShowsSheet(QQuickWindow& window) {
    const QQuickItem* overlay = overlayOf(window);
    if (!overlay) return false;
    if (inside(overlay, window.activeFocusItem())) return true;
    // A modal popup puts its dimmer in the overlay beside the popup's own item.
    for (const QQuickItem* child : overlay->childItems())
        if (child->isVisible() && !child->inherits("QQuickPopupItem")) return true;
    return false;
}

bool layerHoldsKeys(QQuickWindow& window) { return overlayShowsSheet(window) || focusInLayer(window); }

bool focusInLayer(QQuickWindow& window) { return inLayer(window.activeFocusItem()); }

bool inLayer(const QQuickItem* item) {
    // Only what shows: a closed menu's items stay where its popup put them.
    if (!item || !item->isVisible()) return false;
    for (; item; item = item->parentItem())
        if (item->inherits("QQuickOverlay") || item->property("holdsKeys").toBool()) return true;
    return false;
}

const QQuickItem* itemOf(const QObject* object) {
    for (; object; object = object->parent()) {
        if (const auto* item = qobject_cast<const QQuickItem*>(object)) return item;
        if (object->inherits("QQuickPopup")) return popupItemOf(object);
    }
    return nullptr;
}

void takeKeysOnPress(QQuickItem& item) {
    QQuickWindow* window = item.window();
    if (!window) return;
    const QQuickItem* part = &item;
    while (part && !part->property("takesKeysOnPress").toBool()) part = part->parentItem();
    const QQuickItem* focused = window->activeFocusItem();
    if (!part || !focused || focused == window->contentItem() || inside(part, focused) || focusInLayer(*window)) return;
    focusWindow(*window);
}

bool focusInSideSection(QQuickWindow& window) {
    for (const QQuickItem* item = window.activeFocusItem(); item; item = item->parentItem())
        if (item->objectName() == QLatin1String("sectionLoader")) {
            // Back in mail the loader lets its section go but keeps the focus its editor had:
            // only a loaded section holds the keys.
            return item->property("item").value<QObject*>() != nullptr;
        }
    return false;
}

bool closeInnermostPopup(QQuickWindow& window) {
    QQuickItem* overlay = overlayOf(window);
    if (!overlay || !window.contentItem()) return false;
    std::vector<QObject*> popups;
    collectPopups(window.contentItem(), popups);
    // The overlay stacks open popups by z, then in the order they opened.
    const QList<QQuickItem*> stacked = overlay->childItems();
    QObject* innermost = nullptr;
    double innermostZ = 0;
    qsizetype innermostPlace = -1;
    for (QObject* popup : popups) {
        if (!popup->property("opened").toBool() || popup->inherits("QQuickToolTip")) continue;
        if (!(popup->property("closePolicy").toInt() & closeOnEscape)) continue;
        const qsizetype place = stacked.indexOf(popupItemOf(popup));
        const double z = popup->property("z").toDouble();
        if (!innermost || z > innermostZ || (z == innermostZ && place > innermostPlace)) {
            innermost = popup;
            innermostZ = z;
            innermostPlace = place;
        }
    }
    if (!innermost) return false;
    QMetaObject::invokeMethod(innermost, "close");
    return true;
}

}  // namespace nimbra::app
