import QtQuick
import Tandor

// A page of the add-account sheet that scrolls when the sheet is short. The field that
// takes the keyboard is brought into view, so nobody types blind below the fold (Tab from
// the ports to the user name, a short window), and so is a new error: on a long page (an
// app-password guide) it sits out of sight. The page's one child is laid out to its width;
// `contentHeight` is that child's height.
Flickable {
    id: root
    // What shows the error, when the page has one, and the error's text.
    property Item errorItem: null
    property string error: ""

    clip: true
    boundsBehavior: Flickable.StopAtBounds

    // A new error is kept in view while the page lays it out (its place and height settle
    // over a few passes), until the user scrolls.
    property bool revealing: false
    onErrorChanged: {
        revealing = error !== "";
        if (revealing) Qt.callLater(revealError);
    }
    onMovementStarted: revealing = false
    onContentHeightChanged: revealError()
    onHeightChanged: { revealError(); revealFocus(); }
    Connections {
        target: root.errorItem
        function onHeightChanged() { root.revealError(); }
        function onYChanged() { root.revealError(); }
    }
    function revealError() {
        const banner = errorItem;
        // Laid out once it has its height, its place below the page's first rows, and the
        // page has grown by it.
        if (!revealing || !banner || banner.height <= 0 || banner.y <= 0 || contentHeight < banner.y + banner.height) return;
        reveal(banner);
    }

    readonly property Item focusedItem: Window.activeFocusItem
    onFocusedItemChanged: revealFocus()
    function revealFocus() {
        for (let p = focusedItem; p; p = p.parent)
            if (p === contentItem) { reveal(focusedItem); return; }
    }

    // Scrolls the least that brings `item`, a part of the page, into view; its top first
    // where it is taller than the page.
    function reveal(item) {
        const place = item.mapToItem(contentItem, 0, 0);
        const top = place.y - 8, bottom = place.y + item.height + 8;
        if (top < contentY) contentY = Math.max(0, top);
        else if (bottom > contentY + height)
            contentY = Math.max(0, Math.min(contentHeight - height, top, bottom - height));
    }
}
