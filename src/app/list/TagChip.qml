import QtQuick
import Tandor

// The coloured label of one triage tag, always at its natural size.
Rectangle {
    id: root
    property string tag

    readonly property color tint: {
        const known = MailViews.tagColor(root.tag);
        return known.valid ? known : Theme.secondary;
    }

    implicitWidth: row.implicitWidth + 12
    implicitHeight: row.implicitHeight + 4
    radius: 5
    color: Theme.withAlpha(root.tint, 0.12)
    border.width: 1
    border.color: Theme.withAlpha(root.tint, 0.3)

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 3
        Symbol {
            anchors.verticalCenter: parent.verticalCenter
            name: "tag"
            size: 8.5
            lineWidth: 2.4
            color: root.tint
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: root.tag
            textFormat: Text.PlainText
            font.pixelSize: 10
            font.weight: Font.DemiBold
            color: root.tint
        }
    }
}
