import QtQuick
import Tandor

// Text written by the AI, or a mail's plain text, shown as it grows without laying out
// again what is shown already (StreamedText): one text view per part of the text, stacked,
// selected as one text. A press, a drag and Shift+click select across the parts, a double
// click selects a word; Select All selects the whole and Copy copies all that is selected,
// from every part.
Column {
    id: root
    property alias text: feed.text
    // The assistant's Markdown, or the text as it is.
    property alias markdown: feed.markdown
    property alias links: feed.links
    property alias partLength: feed.partLength
    property alias lineHeight: feed.lineHeight
    property alias linkColor: feed.linkColor
    // The name each part's text view goes by.
    property string partName: "streamedPart"
    readonly property alias caughtUp: feed.caughtUp
    property real pixelSize: 14
    property color color: Theme.primary
    property color selectionColor: Theme.withAlpha(Theme.accent, 0.35)
    signal linkActivated(string link)

    // The scroll view the text is shown in, if any: parts out of its sight are not drawn,
    // so a frame of the window costs what is in sight, not the whole of a long answer.
    readonly property Item viewport: {
        for (let p = root.parent; p; p = p.parent)
            if (p instanceof Flickable) return p;
        return null;
    }

    // Select All and Copy, for the whole text: the view takes the keys once pressed.
    Keys.onPressed: (event) => {
        if (event.matches(StandardKey.SelectAll)) {
            feed.selectAll();
            event.accepted = true;
        } else if (event.matches(StandardKey.Copy)) {
            event.accepted = feed.copySelection();
        }
    }

    // The part under a height in the view and the place there in its text: above the first
    // part, its start; below the last, its end.
    function placeAt(x, y) {
        let low = 0, high = parts.count - 1;
        while (low < high) {
            const middle = (low + high + 1) >> 1;
            const holder = parts.itemAt(middle);
            if (holder && holder.y <= y) low = middle;
            else high = middle - 1;
        }
        const holder = parts.itemAt(low);
        if (!holder) return null;
        const edit = holder.edit;
        if (y < holder.y) return { part: low, position: 0 };
        if (y >= holder.y + holder.height) return { part: low, position: edit.length };
        return { part: low, position: edit.positionAt(x, y - holder.y) };
    }

    StreamedText { id: feed }
    Repeater {
        id: parts
        model: feed.parts
        // Each part keeps its height when it is not drawn.
        delegate: Item {
            id: holder
            required property int index
            width: root.width
            height: part.height
            readonly property Item edit: part
            // While the text is not shown at all (its pane gave way to another), each part
            // stays in or out of the window as it was: the view comes back as it left, and
            // hiding it does not put every part of a long text into the window meanwhile.
            property bool inSight: false
            Binding on inSight {
                when: root.visible
                restoreMode: Binding.RestoreNone
                value: {
                    const v = root.viewport;
                    if (!v) return true;
                    v.contentY; v.originY; v.height; root.y; holder.y;  // moves with the view
                    const top = holder.mapToItem(v, 0, 0).y;
                    return top + holder.height > -v.height && top < 2 * v.height;
                }
            }
            TextEdit {
                id: part
                objectName: root.partName
                readonly property int part: holder.index
                // Out of sight, the part leaves the window: hidden items keep their nodes in the
                // scene, and a renderer that walks every node each frame pays for all of them.
                parent: holder.inSight ? holder : null
                visible: holder.inSight
                width: root.width
                readOnly: true
                // The view selects, across the parts; each part draws its slice.
                selectByMouse: false
                activeFocusOnPress: false
                persistentSelection: true
                wrapMode: TextEdit.Wrap
                // Only the feed writes the document; the format lets it carry styles and links.
                textFormat: TextEdit.RichText
                font.pixelSize: root.pixelSize
                color: root.color
                selectionColor: root.selectionColor
                // Its long lines wrap elsewhere at another width: their blocks meet anew.
                onWidthChanged: feed.reflow(holder.index)
                MouseArea {
                    id: pointer
                    anchors.fill: parent
                    hoverEnabled: true
                    preventStealing: true
                    // The link under the pointer, if any.
                    property string link: ""
                    // A press that went on to select follows no link.
                    property bool dragged: false
                    property point pressedAt
                    cursorShape: pointer.link !== "" ? Qt.PointingHandCursor : Qt.IBeamCursor
                    onPressed: (mouse) => {
                        root.forceActiveFocus();
                        pointer.dragged = false;
                        pointer.pressedAt = Qt.point(mouse.x, mouse.y);
                        const position = part.positionAt(mouse.x, mouse.y);
                        if (mouse.modifiers & Qt.ShiftModifier) feed.selectTo(holder.index, position);
                        else feed.selectFrom(holder.index, position);
                    }
                    onPositionChanged: (mouse) => {
                        if (!pointer.pressed) {
                            pointer.link = part.linkAt(mouse.x, mouse.y);
                            return;
                        }
                        if (!pointer.dragged && Math.hypot(mouse.x - pointer.pressedAt.x, mouse.y - pointer.pressedAt.y)
                                < Qt.styleHints.startDragDistance)
                            return;
                        const at = pointer.mapToItem(root, mouse.x, mouse.y);
                        const place = root.placeAt(at.x, at.y);
                        if (!place) return;
                        pointer.dragged = true;
                        feed.selectTo(place.part, place.position);
                    }
                    onExited: pointer.link = ""
                    onDoubleClicked: (mouse) => {
                        part.cursorPosition = part.positionAt(mouse.x, mouse.y);
                        part.selectWord();
                        feed.selectRange(holder.index, part.selectionStart, part.selectionEnd);
                        pointer.dragged = true;
                    }
                    onClicked: (mouse) => {
                        const link = part.linkAt(mouse.x, mouse.y);
                        if (!pointer.dragged && link !== "") root.linkActivated(link);
                    }
                }
                Component.onCompleted: feed.attach(holder.index, part)
            }
        }
    }
}
