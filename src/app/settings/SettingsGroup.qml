import QtQuick
import Tandor
import QtQuick.Layouts

// A settings card: an optional title over the rows, and an optional footer under them.
ColumnLayout {
    id: root
    property string title
    property string footer
    default property alias rows: card.data

    Layout.fillWidth: true
    spacing: 7

    Text {
        visible: root.title !== ""
        Layout.leftMargin: 4
        text: root.title
        textFormat: Text.PlainText
        font.pixelSize: 13
        font.weight: Font.DemiBold
        color: Theme.primary
    }
    Rectangle {
        Layout.fillWidth: true
        implicitHeight: card.implicitHeight + 2
        radius: 11
        color: Theme.withAlpha(Theme.primary, 0.045)
        border.width: 1
        border.color: Theme.hairline
        ColumnLayout {
            id: card
            x: 1
            y: 1
            width: parent.width - 2
            spacing: 0
        }
    }
    Text {
        visible: root.footer !== ""
        Layout.fillWidth: true
        Layout.leftMargin: 4
        Layout.rightMargin: 4
        text: root.footer
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: 12
        color: Theme.secondary
    }
}
