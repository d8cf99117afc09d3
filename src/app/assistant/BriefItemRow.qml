import QtQuick
import QtQuick.Controls
import Tandor

// One item of the brief: the sender's avatar and a chevron when it cites a known
// conversation (a click opens it), else a small dot and no action.
AbstractButton {
    id: root
    property var appModel
    property var item  // {text, handles}
    property var thread  // {threadID, subject, fromName, fromEmail, ...} or null
    property color tint: Theme.secondary

    enabled: root.thread !== null
    hoverEnabled: true
    implicitHeight: Math.max(24, label.implicitHeight + (root.thread ? 3 : 1)) + 10
    ToolTip.visible: hovered && root.thread !== null
    ToolTip.text: root.thread ? "Open \u201c" + root.thread.subject + "\u201d" : ""
    ToolTip.delay: 600
    onClicked: {
        const m = root.appModel;
        if (!m || !root.thread) return;
        m.openThread(root.thread.threadID);
    }
    background: Rectangle {
        radius: 8
        color: root.hovered && root.thread ? Theme.withAlpha(Theme.primary, 0.05) : "transparent"
    }
    contentItem: Item {
        Item {
            id: marker
            x: 8
            y: 5
            width: 24
            height: root.thread ? 24 : 20
            Avatar {
                visible: root.thread !== null
                size: 24
                name: root.thread ? root.thread.fromName : ""
                email: root.thread ? root.thread.fromEmail : ""
            }
            Rectangle {
                visible: root.thread === null
                anchors.centerIn: parent
                width: 6
                height: 6
                radius: 3
                color: Theme.withAlpha(root.tint, 0.7)
            }
        }
        Text {
            id: label
            x: marker.x + 24 + 10
            y: 5 + (root.thread ? 3 : 1)
            width: root.width - x - 8 - (root.thread ? 18 : 0)
            text: Reader.assistantHtml(root.item ? root.item.text : "")
            textFormat: Text.RichText
            wrapMode: Text.Wrap
            font.pixelSize: 13
            color: Theme.primary
        }
        ReaderSymbol {
            visible: root.thread !== null
            opacity: root.hovered ? 1 : 0
            x: root.width - 8 - 10
            y: 5 + 6
            name: "chevron.right"
            size: 9.5
            lineWidth: 2.4
            color: Theme.withAlpha(Theme.secondary, 0.6)
        }
    }
}
