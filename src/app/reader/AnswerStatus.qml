import QtQuick
import QtQuick.Controls
import Tandor

// A line on an AI card about an answer that is not whole: that it waits for the rest,
// with a Stop that keeps what came, or how it ended short of its end.
Item {
    id: root
    property bool waiting: false
    property string note: ""
    property color accent: Theme.accent
    signal stopRequested()

    visible: root.waiting || root.note !== ""
    implicitHeight: root.waiting || root.note !== "" ? Math.max(line.implicitHeight, stop.implicitHeight) : 0

    ReaderSymbol {
        id: symbol
        name: root.waiting ? "clock" : "exclamationmark.triangle"
        size: 12
        color: Theme.secondary
        anchors.verticalCenter: line.verticalCenter
    }
    Text {
        id: line
        objectName: "answerStatus"
        anchors.left: symbol.right
        anchors.leftMargin: 6
        anchors.right: root.waiting ? stop.left : parent.right
        anchors.rightMargin: root.waiting ? 10 : 0
        anchors.verticalCenter: parent.verticalCenter
        text: root.waiting ? "Claude has sent nothing for a while. Waiting for the rest…" : root.note
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: 12
        color: Theme.secondary
    }
    AbstractButton {
        id: stop
        objectName: "answerStop"
        visible: root.waiting
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        implicitWidth: stopLabel.implicitWidth
        implicitHeight: stopLabel.implicitHeight
        hoverEnabled: true
        ToolTip.visible: hovered
        ToolTip.delay: 600
        ToolTip.text: "Stop waiting and keep what came"
        onClicked: root.stopRequested()
        contentItem: Text {
            id: stopLabel
            text: "Stop"
            textFormat: Text.PlainText
            font.pixelSize: 12
            font.weight: Font.Medium
            font.underline: stop.hovered
            color: root.accent
        }
        background: Item {}
    }
}
