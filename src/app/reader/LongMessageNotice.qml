import QtQuick
import Tandor

// With the beginning of a long message: says that only the beginning is shown and offers
// the whole; once asked, says that the whole is on its way.
Row {
    id: root
    property bool working: false
    signal showWholeRequested()

    spacing: 10
    // As tall either way: the document below does not move when the button gives way.
    height: showWhole.implicitHeight
    Text {
        anchors.verticalCenter: parent.verticalCenter
        text: "This message is long: only its beginning is shown."
        textFormat: Text.PlainText
        font.pixelSize: 12
        color: Theme.secondary
    }
    GlassButton {
        id: showWhole
        objectName: "showWholeMessage"
        anchors.verticalCenter: parent.verticalCenter
        visible: !root.working
        text: "Show the whole message"
        onClicked: root.showWholeRequested()
    }
    DelayedSpinner {
        anchors.verticalCenter: parent.verticalCenter
        visible: root.working
        label: "Loading the whole message…"
        delay: 150
    }
}
