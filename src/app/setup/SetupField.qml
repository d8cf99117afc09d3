import QtQuick
import Tandor
import QtQuick.Layouts

// A labelled input of the add-account sheet: the title, the caller's control in a soft
// rounded box, and an optional note.
ColumnLayout {
    id: root
    property string title
    property string note
    default property alias content: box.data

    Layout.fillWidth: true
    spacing: 6

    Text {
        text: root.title
        textFormat: Text.PlainText
        font.pixelSize: 12
        font.weight: Font.Medium
        color: Theme.secondary
    }
    Rectangle {
        id: frame
        Layout.fillWidth: true
        implicitHeight: 36
        radius: 9
        color: Theme.withAlpha(Theme.primary, 0.05)
        border.width: 1
        border.color: Theme.hairline
        Item {
            id: box
            anchors.fill: parent
            anchors.leftMargin: 11
            anchors.rightMargin: 11
        }
    }
    Text {
        visible: root.note !== ""
        text: root.note
        textFormat: Text.PlainText
        font.pixelSize: 12
        color: Theme.withAlpha(Theme.primary, 0.45)
    }
}
