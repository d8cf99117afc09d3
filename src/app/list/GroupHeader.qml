import QtQuick
import Tandor

// The title of one date group of the thread list; nothing for the untitled group.
Item {
    id: root
    objectName: "groupHeader"
    property string title

    implicitHeight: title === "" ? 0 : label.implicitHeight + 18
    visible: title !== ""

    Text {
        id: label
        x: 20
        y: 14
        width: root.width - 40
        text: root.title
        textFormat: Text.PlainText
        font.pixelSize: 11
        font.weight: Font.Medium
        color: Theme.withAlpha(Theme.primary, 0.45)
    }
}
