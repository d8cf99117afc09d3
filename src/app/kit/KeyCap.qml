import QtQuick
import Tandor

// One key, or a short key sequence, drawn as a small rounded cap.
Rectangle {
    id: root
    property string key

    implicitWidth: Math.max(18, label.implicitWidth + 10)
    implicitHeight: 18
    radius: 4.5
    color: Theme.withAlpha(Theme.primary, 0.08)

    Text {
        id: label
        anchors.centerIn: parent
        text: root.key
        textFormat: Text.PlainText
        font.pixelSize: 10
        font.weight: Font.DemiBold
        color: Theme.secondary
    }
}
