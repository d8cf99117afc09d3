import QtQuick
import Tandor
import QtQuick.Layouts

// A still picture of the card that drops from the top of the screen with new mail.
Item {
    id: root
    implicitWidth: 290
    implicitHeight: card.height + 6

    Rectangle {  // shadow
        x: card.x
        y: card.y + 5
        width: card.width
        height: card.height
        radius: 18
        color: Qt.rgba(0, 0, 0, 0.25)
        opacity: 0.5
    }
    Rectangle {
        id: card
        width: 290
        height: row.implicitHeight + 29
        radius: 18
        color: "black"
        Rectangle {  // square top corners: the card hangs from the edge
            width: parent.width
            height: 18
            color: "black"
        }
        RowLayout {
            id: row
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.leftMargin: 14
            anchors.rightMargin: 14
            anchors.topMargin: 18
            spacing: 9
            Rectangle {
                implicitWidth: 24
                implicitHeight: 24
                radius: 12
                color: Qt.rgba(0.85, 0.5, 0.35, 1)
                Text { anchors.centerIn: parent; text: "MR"; font.pixelSize: 9; font.weight: Font.Bold; color: "white" }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 1
                Text { text: "Maya Rossi"; font.pixelSize: 12; font.weight: Font.DemiBold; color: "white" }
                Text { text: "Can you confirm clauses 7.2 and 11?"; font.pixelSize: 11; color: Qt.rgba(1, 1, 1, 0.65) }
            }
        }
    }
    Rectangle {  // the notch
        anchors.horizontalCenter: card.horizontalCenter
        y: -1
        width: 110
        height: 12
        radius: 7
        color: "black"
        Rectangle { width: parent.width; height: 7; color: "black" }
    }
}
