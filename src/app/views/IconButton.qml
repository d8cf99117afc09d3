import QtQuick
import Tandor
import QtQuick.Controls

// A borderless square button with a line icon: in the accent colour while active, with
// a soft highlight under the pointer and its help text as tooltip.
AbstractButton {
    id: root
    property string icon
    property string help
    property bool active: false
    property real size: 28
    property var action  // called on click, when set

    implicitWidth: size
    implicitHeight: size
    hoverEnabled: true
    focusPolicy: Qt.NoFocus
    Accessible.name: root.help

    onClicked: if (typeof root.action === "function") root.action()

    ToolTip.visible: root.hovered && root.help !== ""
    ToolTip.text: root.help
    ToolTip.delay: 600

    background: Rectangle {
        radius: root.size * 0.3
        color: root.active ? Theme.withAlpha(Theme.accent, 0.16)
             : root.hovered ? Theme.withAlpha(Theme.primary, 0.09)
             : "transparent"
    }
    contentItem: Item {
        Icon {
            anchors.centerIn: parent
            name: root.icon
            size: root.size * 0.46
            color: root.active ? Theme.accent : Theme.secondary
        }
    }
}
