import QtQuick
import QtQuick.Layouts
import Tandor

// The placeholder where a list or a detail pane has nothing to show.
Item {
    id: root
    property string icon
    property string title
    property string detail

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.max(0, root.width - 60)
        spacing: 8
        Symbol {
            Layout.alignment: Qt.AlignHCenter
            name: root.icon
            size: 30
            lineWidth: 1.2
            color: Theme.withAlpha(Theme.primary, 0.35)
        }
        Text {
            objectName: "emptyTitle"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: root.title
            textFormat: Text.PlainText
            font.pixelSize: 13
            font.weight: Font.DemiBold
            color: Theme.primary
            wrapMode: Text.Wrap
        }
        Text {
            objectName: "emptyDetail"
            Layout.fillWidth: true
            visible: root.detail !== ""
            horizontalAlignment: Text.AlignHCenter
            text: root.detail
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: Theme.secondary
            wrapMode: Text.Wrap
        }
    }
}
