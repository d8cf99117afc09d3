import QtQuick
import QtQuick.Controls
import Tandor

// A menu item whose text is never read as markup: menus here name senders and subjects.
MenuItem {
    id: root
    contentItem: Text {
        leftPadding: root.checkable && !root.mirrored ? root.indicator.width + root.spacing : 0
        text: root.text
        textFormat: Text.PlainText
        font: root.font
        color: root.enabled ? (root.highlighted ? "white" : Theme.primary) : Theme.secondary
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
    }
}
