import QtQuick
import QtQuick.Controls
import Tandor

// A selectable row of a side section's list: the accent tint while selected, a faint
// fill under the pointer, and the whole padded rectangle takes clicks.
AbstractButton {
    id: root
    property bool selected: false
    default property alias content: holder.data
    readonly property bool hovering: hovered

    hoverEnabled: true
    focusPolicy: Qt.NoFocus
    leftPadding: 12
    rightPadding: 12
    topPadding: 8
    bottomPadding: 8
    implicitWidth: holder.implicitWidth + leftPadding + rightPadding
    implicitHeight: holder.childrenRect.height + topPadding + bottomPadding

    background: Rectangle {
        objectName: "rowFill"
        radius: 8
        color: root.selected ? Theme.withAlpha(Prefs.accentColor, 0.16)
             : root.hovering ? Theme.withAlpha(Theme.primary, 0.045)
             : "transparent"
    }
    contentItem: Item {
        id: holder
        implicitWidth: childrenRect.width
        implicitHeight: childrenRect.height
    }
}
