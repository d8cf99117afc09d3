import QtQuick
import Tandor
import QtQuick.Controls

// The app's button: bordered, or filled with the accent when prominent.
Button {
    id: root
    property bool prominent: false

    hoverEnabled: true
    padding: 6
    leftPadding: 12
    rightPadding: 12
    font.pixelSize: 13

    contentItem: Text {
        text: root.text
        font: root.font
        textFormat: Text.PlainText
        color: root.prominent ? "white" : Theme.primary
        opacity: root.enabled ? 1 : 0.45
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    background: Rectangle {
        implicitHeight: 28
        radius: 7
        color: root.prominent ? (root.down ? Qt.darker(Theme.accent, 1.15) : Theme.accent)
             : root.down ? Theme.withAlpha(Theme.primary, 0.14)
             : root.hovered ? Theme.withAlpha(Theme.primary, 0.09)
             : Theme.withAlpha(Theme.primary, 0.05)
        border.width: root.prominent ? 0 : 1
        border.color: Theme.hairline
        opacity: root.enabled ? 1 : 0.6
    }
}
