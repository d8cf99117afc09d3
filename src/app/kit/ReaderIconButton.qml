import QtQuick
import QtQuick.Controls
import Tandor

// The reader's icon button: a borderless square with a symbol, in the accent colour
// while active, highlighted under the pointer, with its help text as tooltip.
AbstractButton {
    id: root
    property string symbol
    property string help
    property bool active: false
    property real size: 30
    property var run  // called on click

    implicitWidth: size
    implicitHeight: size
    hoverEnabled: true
    focusPolicy: Qt.NoFocus
    Accessible.name: root.help
    onClicked: if (typeof root.run === "function") root.run()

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
        ReaderSymbol {
            anchors.centerIn: parent
            name: root.symbol
            size: root.size * 0.46
            color: root.active ? Theme.accent : Theme.secondary
        }
    }
}
