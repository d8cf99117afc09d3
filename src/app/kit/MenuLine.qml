import QtQuick
import QtQuick.Controls
import Tandor

// The line between groups of menu items, in the separator tint of the window.
MenuSeparator {
    padding: 0
    topPadding: 4
    bottomPadding: 4
    contentItem: Rectangle {
        implicitWidth: 40
        implicitHeight: 1
        color: Theme.hairline
    }
}
