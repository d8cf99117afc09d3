import QtQuick
import Tandor
import QtQuick.Controls

// A borderless square button with a line icon: in the accent colour while active, with
// a soft highlight under the pointer and its help text as tooltip. Clicks arrive as
// `clicked` (the button's own `icon` and `action` stay the control's).
AbstractButton {
    id: root
    property string iconName
    property string help
    property bool active: false
    property real size: 28

    implicitWidth: size
    implicitHeight: size
    hoverEnabled: true
    focusPolicy: Qt.NoFocus
    Accessible.name: root.help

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
            name: root.iconName
            size: root.size * 0.46
            color: root.active ? Theme.accent : Theme.secondary
        }
    }
}
