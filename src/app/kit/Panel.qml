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
    // The surface inside its edge and corners again, as plain opaque rectangles of the
    // same colour: drawn in software, whatever changes inside the card (a list scrolling)
    // is then painted over these alone, not over the shadow and the rounded surface too.
    Rectangle {
        x: 1
        y: root.radius
        width: root.width - 2
        height: Math.max(0, root.height - 2 * root.radius)
        color: Theme.panelColor
    }
    Rectangle {
        x: root.radius
        y: 1
        width: Math.max(0, root.width - 2 * root.radius)
        height: root.height - 2
        color: Theme.panelColor
    }
    Item {
        id: inner
        anchors.fill: parent
        clip: true
    }
}
