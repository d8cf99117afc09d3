import QtQuick
import QtQuick.Layouts
import Tandor

// The header bar of a side section's list column: a title, an optional detail (counts,
// in fixed-width digits) and the caller's controls at the trailing end. It draws no
// background or separator of its own.
Item {
    id: root
    property string title
    property string detail
    default property alias trailing: trailingRow.data

    implicitHeight: 50
    height: 50

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 20
        anchors.rightMargin: 12
        spacing: 9
        Text {
            objectName: "sectionTitle"
            text: root.title
            textFormat: Text.PlainText
            font.pixelSize: 15
            font.weight: Font.DemiBold
            color: Theme.primary
        }
        Text {
            objectName: "sectionDetail"
            visible: root.detail !== ""
            text: root.detail
            textFormat: Text.PlainText
            font.pixelSize: 13
            color: Theme.secondary
        }
        Item { Layout.fillWidth: true; Layout.minimumWidth: 6 }
        Row {
            id: trailingRow
            spacing: 10
            Layout.alignment: Qt.AlignVCenter
        }
    }
}
