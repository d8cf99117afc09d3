import QtQuick
import Tandor

// A small picture of a window theme: a light half, a dark half, or both for System.
Item {
    id: root
    property string theme: "system"

    implicitWidth: 92
    implicitHeight: 58

    component Half: Rectangle {
        property bool dark: false
        color: dark ? Qt.rgba(0.13, 0.13, 0.13, 1) : Qt.rgba(0.94, 0.94, 0.94, 1)
        Row {
            x: 7
            y: 7
            width: parent.width - 14
            height: parent.height - 14
            spacing: 4
            Rectangle {
                width: 20
                height: parent.height
                radius: 2
                color: dark ? Qt.rgba(1, 1, 1, 0.1) : Qt.rgba(0, 0, 0, 0.08)
            }
            Column {
                width: parent.width - 24
                spacing: 3
                Rectangle { width: 30; height: 5; radius: 2; color: Prefs.accentColor }
                Repeater {
                    model: 3
                    Rectangle {
                        width: parent.width
                        height: 4
                        radius: 2
                        color: dark ? Qt.rgba(1, 1, 1, 0.22) : Qt.rgba(0, 0, 0, 0.16)
                    }
                }
            }
        }
    }

    Rectangle {
        id: mask
        anchors.fill: parent
        radius: 9
        clip: true
        color: "transparent"
        Half {
            width: root.width
            height: root.height
            dark: root.theme === "dark"
        }
        Item {
            visible: root.theme === "system"
            x: root.width - 46
            width: 46
            height: root.height
            clip: true
            Half {
                x: -(root.width - 46)
                width: root.width
                height: root.height
                dark: true
            }
        }
    }
}
