import QtQuick
import QtQuick.Controls
import Tandor

// A menu item in the window's colours whose text is never read as markup: menus here
// name senders and subjects. The highlight is a light tint of the accent under text in
// the label colour, readable on both appearances and with every accent. The keys of its
// action, when it has some, show at its end as this desktop writes them.
MenuItem {
    id: root
    padding: 5
    leftPadding: 12
    rightPadding: 12
    spacing: 8
    font.pixelSize: 13

    // An action's own shortcut, or the keys of a command whose shortcut lives elsewhere
    // (a `keys` property on the action); "" for none.
    readonly property string keys: {
        if (!root.action) return "";
        const own = root.action.shortcut;
        const given = own !== undefined && own !== null && own !== "" ? own : root.action.keys;
        return given !== undefined && given !== null ? Shortcuts.label(given) : "";
    }

    contentItem: Item {
        implicitWidth: label.implicitWidth + (root.keys !== "" ? keyLabel.implicitWidth + 28 : 0)
        implicitHeight: label.implicitHeight
        Text {
            id: label
            anchors.left: parent.left
            anchors.right: keyLabel.visible ? keyLabel.left : parent.right
            anchors.rightMargin: keyLabel.visible ? 28 : 0
            anchors.verticalCenter: parent.verticalCenter
            leftPadding: root.checkable && !root.mirrored ? root.indicator.width + root.spacing : 0
            rightPadding: root.subMenu ? root.arrow.width + root.spacing : 0
            text: root.text
            textFormat: Text.PlainText
            font: root.font
            color: root.enabled ? Theme.primary : Theme.secondary
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
        }
        Text {
            id: keyLabel
            visible: root.keys !== ""
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: root.keys
            textFormat: Text.PlainText
            font: root.font
            // Dimmer than the title, yet readable on the panel and on the highlight's tint.
            color: root.highlighted || root.down ? Theme.primary : Theme.withAlpha(Theme.primary, 0.7)
        }
    }
    indicator: Icon {
        x: root.leftPadding
        y: root.topPadding + (root.availableHeight - height) / 2
        visible: root.checked
        name: "checkmark"
        size: 12
        lineWidth: 2
        color: Theme.primary
    }
    arrow: Icon {
        x: root.width - width - root.rightPadding + 4
        y: root.topPadding + (root.availableHeight - height) / 2
        visible: root.subMenu !== null
        name: "chevron.right"
        size: 11
        lineWidth: 2
        color: Theme.secondary
    }
    background: Rectangle {
        implicitWidth: 60
        implicitHeight: 26
        x: 0
        width: root.width
        radius: 5
        color: root.enabled && (root.highlighted || root.down) ? Theme.withAlpha(Theme.accent, root.down ? 0.3 : 0.2) : "transparent"
    }
}
