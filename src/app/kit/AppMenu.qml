import QtQuick
import QtQuick.Controls
import Tandor

// The app's menu: as wide as its widest item (never wider than the window, where the
// items elide), drawn in the window's colours, with items that show their text as plain
// text (menus name senders and subjects). Submenus and actions get the same items.
Menu {
    id: root
    padding: 4
    overlap: 4
    // Kept off the window's edges, so a menu opened against one keeps its border and
    // rounded corners in view.
    margins: 6
    delegate: PlainMenuItem {}

    contentItem: ListView {
        // Hidden items and separators do not widen the menu; items read their width
        // again when the menu opens, so texts built at that moment count.
        implicitWidth: {
            let widest = 0;
            for (let i = 0; i < root.count; ++i) {
                const item = root.itemAt(i);
                if (item && item.visible && item.text !== undefined) widest = Math.max(widest, item.implicitWidth);
            }
            const room = Window.window ? Window.window.width - 24 - root.leftPadding - root.rightPadding : widest;
            return Math.min(widest, room);
        }
        implicitHeight: contentHeight
        model: root.contentModel
        interactive: Window.window ? contentHeight + root.topPadding + root.bottomPadding > Window.window.height : false
        clip: true
        currentIndex: root.currentIndex
        ScrollIndicator.vertical: ScrollIndicator {}
    }

    background: Rectangle {
        implicitWidth: 120
        implicitHeight: 30
        radius: 7
        color: Theme.panelColor
        border.width: 1
        border.color: Theme.dark ? Theme.withAlpha("white", 0.12) : Theme.withAlpha("black", 0.14)
    }
}
