import QtQuick
import Tandor
import QtQuick.Controls

// A button of the composer's format bar: a symbol in a 30 by 28 frame, in the accent
// colour on a soft accent fill while active, with a faint fill under the pointer. Clicks
// arrive as `clicked`.
AbstractButton {
    id: root
    property string iconName
    property string help
    property bool active: false

    implicitWidth: 30
    implicitHeight: 28
    hoverEnabled: true
    focusPolicy: Qt.NoFocus
    Accessible.name: root.help

    ToolTip.visible: root.hovered && root.help !== ""
    ToolTip.text: root.help
    ToolTip.delay: 600

    background: Rectangle {
        radius: 7
        color: root.active ? Theme.withAlpha(Theme.accent, 0.16)
             : root.hovered ? Theme.withAlpha(Theme.primary, 0.07)
             : "transparent"
    }
    contentItem: Item {
        ComposerIcon {
            anchors.centerIn: parent
            name: root.iconName
            size: 15
            lineWidth: 2
            color: root.active ? Theme.accent : Theme.withAlpha(Theme.primary, 0.75)
        }
    }
}
