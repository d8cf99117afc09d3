import QtQuick
import Tandor

// With the beginning of a long message: says that only the beginning is shown and offers the whole.
Row {
    id: root
    signal showWholeRequested()

    spacing: 10
    Text {
        anchors.verticalCenter: parent.verticalCenter
        text: "This message is long: only its beginning is shown."
        textFormat: Text.PlainText
        font.pixelSize: 12
        color: Theme.secondary
    }
    GlassButton {
        objectName: "showWholeMessage"
        text: "Show the whole message"
        onClicked: root.showWholeRequested()
    }
}
