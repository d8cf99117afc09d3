import QtQuick
import Tandor
import QtQuick.Layouts

// One settings row: title and optional detail on the left, the control on the right, and
// an optional separator under it. Laid out by anchors: the wrapped detail's height follows
// the width the control leaves, and the control stays centred on the texts.
ColumnLayout {
    id: root
    property string title
    property string detail
    property bool divider: false
    default property alias control: holder.data

    Layout.fillWidth: true
    spacing: 0

    Item {
        id: line
        Layout.fillWidth: true
        implicitHeight: Math.max(texts.implicitHeight, holder.implicitHeight) + 20

        Column {
            id: texts
            anchors.left: parent.left
            anchors.leftMargin: 14
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(0, line.width - 28 - (holder.implicitWidth > 0 ? holder.implicitWidth + 12 : 0))
            spacing: 2
            Text {
                width: parent.width
                text: root.title
                textFormat: Text.PlainText
                font.pixelSize: 13
                color: Theme.primary
                opacity: root.enabled ? 1 : 0.5
                elide: Text.ElideRight
            }
            Text {
                visible: root.detail !== ""
                width: parent.width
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
            anchors.right: parent.right
            anchors.rightMargin: 14
            anchors.verticalCenter: parent.verticalCenter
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
