import QtQuick
import Tandor

// Text written by the AI, or a mail's plain text, shown as it grows without laying out
// again what is shown already (StreamedText): one selectable text view per part of the
// text, stacked.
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

    StreamedText { id: feed }
    Repeater {
        model: feed.parts
        // Each part keeps its height when it is not drawn.
        delegate: Item {
            id: holder
            required property int index
            width: root.width
            height: part.height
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
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                // Only the feed writes the document; the format lets it carry styles and links.
                textFormat: TextEdit.RichText
                font.pixelSize: root.pixelSize
                color: root.color
                selectionColor: root.selectionColor
                onLinkActivated: (link) => root.linkActivated(link)
                // Its long lines wrap elsewhere at another width: their blocks meet anew.
                onWidthChanged: feed.reflow(holder.index)
                // A long line copies as one line, not as the blocks it is drawn in.
                Keys.onPressed: (event) => {
                    if (event.matches(StandardKey.Copy) && part.selectionStart !== part.selectionEnd) {
                        feed.copy(holder.index, part.selectionStart, part.selectionEnd);
                        event.accepted = true;
                    }
                }
                Component.onCompleted: feed.attach(holder.index, textDocument)
            }
        }
    }
}
