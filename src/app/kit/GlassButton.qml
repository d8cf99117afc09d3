import QtQuick
import Tandor
import QtQuick.Controls

// The app's button: bordered, filled with the accent when prominent, or filled with red
// when it destroys something; with `symbol`, that symbol stands before the text.
Button {
    id: root
    property bool prominent: false
    property bool destructive: false
    property string symbol: ""
    readonly property bool filled: prominent || destructive
    readonly property color fill: destructive ? Theme.underWhiteText("#ff3b30") : Theme.accentFill

    hoverEnabled: true
    padding: 6
    leftPadding: 12
    rightPadding: 12
    font.pixelSize: 13

    contentItem: Text {
        id: label
        leftPadding: root.symbol !== "" ? mark.width + 6 : 0
        text: root.text
        font: root.font
        textFormat: Text.PlainText
        color: root.filled ? "white" : Theme.primary
        opacity: root.enabled ? 1 : 0.45
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        Icon {
            id: mark
            visible: root.symbol !== ""
            // Just before the centred text.
            x: Math.max(0, (label.width - label.leftPadding - label.contentWidth) / 2)
            anchors.verticalCenter: parent.verticalCenter
            name: root.symbol
            size: 13
            lineWidth: 2
            color: label.color
        }
    }
    background: Rectangle {
        implicitHeight: 28
        radius: 7
        color: root.filled ? (root.down ? Qt.darker(root.fill, 1.15) : root.fill)
             : root.down ? Theme.withAlpha(Theme.primary, 0.14)
             : root.hovered ? Theme.withAlpha(Theme.primary, 0.09)
             : Theme.withAlpha(Theme.primary, 0.05)
        border.width: root.filled ? 0 : 1
        border.color: Theme.hairline
        opacity: root.enabled ? 1 : 0.6
    }
}
