import QtQuick
import QtQuick.Controls
import Tandor

// The app's dialog: drawn in the window's colours, its title shown as plain text (titles
// name senders and addresses) and wrapped rather than cut.
Dialog {
    id: root
    padding: 16
    topPadding: 12

    header: Text {
        visible: root.title !== ""
        padding: 16
        bottomPadding: 0
        text: root.title
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: 14
        font.weight: Font.DemiBold
        color: Theme.primary
    }
    background: Rectangle {
        radius: 10
        color: Theme.panelColor
        border.width: 1
        border.color: Theme.dark ? Theme.withAlpha("white", 0.12) : Theme.withAlpha("black", 0.14)
    }
}
