import QtQuick
import QtQuick.Controls
import Tandor

// An entry in a picker's list, drawn like a menu item: plain text in the label colour on a
// light tint of the accent where highlighted. The style's own entry puts light text on a
// light ground, which cannot be read in the light appearance.
ItemDelegate {
    id: root
    padding: 5
    leftPadding: 10
    rightPadding: 10
    font.pixelSize: 13

    contentItem: Text {
        text: root.text
        textFormat: Text.PlainText
        font: root.font
        color: root.enabled ? Theme.primary : Theme.secondary
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
    }
    background: Rectangle {
        implicitHeight: 26
        radius: 5
        color: root.highlighted || root.down ? Theme.withAlpha(Theme.accent, root.down ? 0.3 : 0.2) : "transparent"
    }
}
