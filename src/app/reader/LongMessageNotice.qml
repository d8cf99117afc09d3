import QtQuick
import Tandor

// With the beginning of a long message: says that only the beginning is shown and offers
// the whole; once asked, says that the whole is on its way. Given the message's width, the
// button (or what stands in its place) keeps its full label, and the sentence wraps in what
// room is left.
Row {
    id: root
    property bool working: false
    signal showWholeRequested()

    spacing: 10
    // As tall either way: the sentence keeps the room of the wider of the two, so the
    // document below does not move when the button gives way.
    readonly property real trailingWidth: Math.max(showWhole.implicitWidth, loading.implicitWidth)
    height: Math.max(showWhole.implicitHeight, sentence.height)
    Text {
        id: sentence
        anchors.verticalCenter: parent.verticalCenter
        width: Math.max(0, Math.min(implicitWidth, root.width - root.spacing - root.trailingWidth))
        text: "This message is long: only its beginning is shown."
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
        font.pixelSize: 12
        color: Theme.secondary
    }
    GlassButton {
        id: showWhole
        objectName: "showWholeMessage"
        anchors.verticalCenter: parent.verticalCenter
        visible: !root.working
        // A click leaves the keys where they were: the text selected in the message keeps
        // them, so Ctrl+C copies the selection as the whole comes, and the button, gone once
        // clicked, never holds them.
        focusPolicy: Qt.TabFocus
        text: "Show the whole message"
        onClicked: root.showWholeRequested()
    }
    DelayedSpinner {
        id: loading
        anchors.verticalCenter: parent.verticalCenter
        visible: root.working
        label: "Loading the whole message…"
        delay: 150
    }
}
