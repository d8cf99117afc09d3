import QtQuick
import Tandor
import QtQuick.Layouts

// A tinted notice: icon, title, text and whatever extra the caller places under the text.
Rectangle {
    id: root
    property string icon
    property color tint: Prefs.accentColor
    property string title
    property string text
    default property alias extra: extraHolder.data

    implicitHeight: row.implicitHeight + 28
    radius: 12
    color: Theme.withAlpha(tint, 0.08)

    RowLayout {
        id: row
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 14
        spacing: 12
        Item {
            Layout.alignment: Qt.AlignTop
            implicitWidth: 22
            implicitHeight: 18
            Glyph { anchors.centerIn: parent; name: root.icon; size: 16; lineWidth: 2; color: root.tint }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 6
            Text {
                Layout.fillWidth: true
                text: root.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 13
                font.weight: Font.DemiBold
                color: Theme.primary
            }
            Text {
                Layout.fillWidth: true
                text: root.text
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 12
                color: Theme.secondary
            }
            Column { id: extraHolder }
        }
    }
}
