import QtQuick
import Tandor

// Stands in for the message cards while a thread's messages are being opened.
Rectangle {
    implicitHeight: 160
    radius: 10
    color: Theme.card
    border.width: 1
    border.color: Theme.hairline

    DelayedSpinner {
        anchors.centerIn: parent
        label: "Opening…"
        delay: 150
    }
}
