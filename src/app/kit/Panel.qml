import QtQuick
import Tandor

// A raised card: a rounded surface with a faint edge and shadow. Children go inside and
// are clipped to it.
Item {
    id: root
    property real radius: 12
    default property alias content: inner.data

    Rectangle {  // shadow
        anchors.fill: surface
        anchors.topMargin: 1
        anchors.bottomMargin: -1
        radius: root.radius
        color: Qt.rgba(0, 0, 0, Theme.dark ? 0.25 : 0.035)
    }
    Rectangle {
        id: surface
        anchors.fill: parent
        radius: root.radius
        color: Theme.panelColor
        border.width: 1
        border.color: Theme.dark ? Qt.rgba(1, 1, 1, 0.07) : Qt.rgba(0, 0, 0, 0.07)
    }
    Item {
        id: inner
        anchors.fill: parent
        clip: true
    }
}
