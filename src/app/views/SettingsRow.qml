import QtQuick
import Tandor
import QtQuick.Layouts

// One settings row: title and optional detail on the left, the control on the right, and
// an optional separator under it.
ColumnLayout {
    id: root
    property string title
    property string detail
    property bool divider: false
    default property alias control: holder.data

    Layout.fillWidth: true
    spacing: 0

    RowLayout {
        Layout.fillWidth: true
        Layout.leftMargin: 14
        Layout.rightMargin: 14
        Layout.topMargin: 10
        Layout.bottomMargin: 10
        spacing: 12
        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            spacing: 2
            Text {
                Layout.fillWidth: true
                text: root.title
                textFormat: Text.PlainText
                font.pixelSize: 13
                color: Theme.primary
                opacity: root.enabled ? 1 : 0.5
                elide: Text.ElideRight
            }
            Text {
                visible: root.detail !== ""
                Layout.fillWidth: true
                text: root.detail
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 12
                color: Theme.secondary
                opacity: root.enabled ? 1 : 0.5
            }
        }
        Row {
            id: holder
            Layout.alignment: Qt.AlignVCenter | Qt.AlignRight
            Layout.leftMargin: 0
            spacing: 8
        }
    }
    Rectangle {
        visible: root.divider
        Layout.fillWidth: true
        Layout.leftMargin: 14
        implicitHeight: 1
        color: Theme.hairline
    }
}
