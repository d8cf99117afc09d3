import QtQuick
import QtQuick.Controls
import Tandor

// The one warning about a message's sender, with a way to hide it for this message.
Rectangle {
    id: root
    property var warning  // {danger, title, detail}
    signal dismissed()

    readonly property bool danger: !!root.warning && !!root.warning.danger
    readonly property color tint: root.danger ? "#e5383b" : "#f08c00"

    implicitHeight: row.implicitHeight + 22
    radius: 9
    color: Theme.withAlpha(root.tint, 0.1)
    border.width: 1
    border.color: Theme.withAlpha(root.tint, 0.35)

    Row {
        id: row
        x: 11
        y: 11
        width: root.width - 22
        spacing: 10
        ReaderSymbol {
            y: 1
            name: root.danger ? "exclamationmark.shield" : "exclamationmark.triangle"
            size: 16
            color: root.tint
        }
        Column {
            width: row.width - 26 - 10 - button.width - 10
            spacing: 3
            Text {
                width: parent.width
                text: root.warning ? root.warning.title : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 13
                font.weight: Font.DemiBold
                color: Theme.primary
            }
            Text {
                width: parent.width
                text: root.warning ? root.warning.detail : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 12
                color: Theme.secondary
            }
        }
        GlassButton {
            id: button
            text: "Looks Fine"
            font.pixelSize: 11
            padding: 3
            ToolTip.visible: hovered
            ToolTip.text: "Hide this warning for this message"
            ToolTip.delay: 600
            onClicked: root.dismissed()
        }
    }
}
