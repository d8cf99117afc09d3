import QtQuick
import Tandor

// The view kit's icon button drawing the main window's symbols.
IconButton {
    id: root
    contentItem: Item {
        Symbol {
            anchors.centerIn: parent
            name: root.iconName
            size: root.size * 0.46
            color: root.active ? Theme.accent : Theme.secondary
        }
    }
}
