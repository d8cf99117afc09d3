import QtQuick
import Tandor
import QtQuick.Controls

// A small on/off switch in the accent colour, without a visible label.
Switch {
    id: root
    padding: 0
    implicitWidth: 32
    implicitHeight: 18
    indicator: Rectangle {
        width: 32
        height: 18
        radius: 9
        color: root.checked ? Prefs.accentColor : Theme.withAlpha(Theme.primary, 0.15)
        opacity: root.enabled ? 1 : 0.45
        Behavior on color { ColorAnimation { duration: 120 } }
        Rectangle {
            x: root.checked ? parent.width - width - 2 : 2
            y: 2
            width: 14
            height: 14
            radius: 7
            color: "white"
            border.width: 0.5
            border.color: Theme.withAlpha("black", 0.12)
            Behavior on x { NumberAnimation { duration: 120; easing.type: Easing.OutCubic } }
        }
    }
    contentItem: Item {}
}
