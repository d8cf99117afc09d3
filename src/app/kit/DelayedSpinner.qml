import QtQuick
import Tandor
import QtQuick.Controls

// A small progress indicator with an optional label that shows only once the work has
// taken longer than `delay`, so quick work never flashes a spinner.
Row {
    id: root
    property string label
    property int delay: 400  // milliseconds
    property bool shown: false

    spacing: 6
    opacity: shown ? 1 : 0
    Behavior on opacity { NumberAnimation { duration: 150; easing.type: Easing.OutQuad } }

    // Hidden, it neither waits nor spins; shown again, it waits its delay afresh.
    onVisibleChanged: if (!visible) shown = false
    Timer {
        interval: root.delay
        running: !root.shown && root.visible
        onTriggered: root.shown = true
    }

    BusyIndicator {
        anchors.verticalCenter: parent.verticalCenter
        implicitWidth: 16
        implicitHeight: 16
        padding: 0
        running: root.shown && root.visible
    }
    Text {
        anchors.verticalCenter: parent.verticalCenter
        visible: root.label !== ""
        text: root.label
        textFormat: Text.PlainText
        font.pixelSize: 12
        color: Theme.secondary
    }
}
