import QtQuick
import QtQuick.Controls
import Tandor

// A row of segments over a list of {title, value} entries; `current` is the chosen value
// and `picked` tells a choice made by the user.
Rectangle {
    id: root
    property var entries: []
    property var current
    signal picked(var value)

    implicitWidth: segments.implicitWidth + 4
    implicitHeight: 26
    radius: 7
    color: Theme.withAlpha(Theme.primary, 0.06)

    Row {
        id: segments
        anchors.centerIn: parent
        spacing: 2
        Repeater {
            model: root.entries
            delegate: AbstractButton {
                required property var modelData
                objectName: "segment_" + modelData.title
                readonly property bool chosen: modelData.value === root.current
                implicitWidth: label.implicitWidth + 20
                implicitHeight: 22
                hoverEnabled: true
                onClicked: root.picked(modelData.value)
                background: Rectangle {
                    radius: 5
                    color: parent.chosen ? (Theme.dark ? Qt.rgba(1, 1, 1, 0.16) : "white")
                         : parent.hovered ? Theme.withAlpha(Theme.primary, 0.05) : "transparent"
                }
                contentItem: Text {
                    id: label
                    text: modelData.title
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    color: Theme.primary
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
            }
        }
    }
}
