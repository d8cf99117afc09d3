import QtQuick
import Tandor
import QtQuick.Layouts

// The add-account sheet's error line: one sentence on a soft red card, fading in and out.
Rectangle {
    id: root
    property var setup
    readonly property bool shown: setup && setup.error !== ""
    property string held: ""
    onShownChanged: if (shown) {
        held = setup.error;
        keptHeight = textHeight;
    }
    // Where fields follow the banner, the place it took stays once it goes, so nothing the
    // user is typing into or about to click moves; the place goes with the page.
    property bool keepsPlace: false
    readonly property real textHeight: row.implicitHeight + 22
    property real keptHeight: 0
    onTextHeightChanged: if (shown) keptHeight = textHeight

    Layout.fillWidth: true
    visible: opacity > 0 || (keepsPlace && keptHeight > 0)
    opacity: shown ? 1 : 0
    Behavior on opacity { NumberAnimation { duration: 180 } }
    implicitHeight: shown ? textHeight : keepsPlace ? keptHeight : 0
    radius: 9
    color: Qt.rgba(1, 0.23, 0.19, 0.08)

    RowLayout {
        id: row
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 11
        spacing: 8
        Glyph { Layout.alignment: Qt.AlignTop; name: "exclamationmark.circle.fill"; size: 14; color: "#ff3b30" }
        Text {
            objectName: "errorText"
            Layout.fillWidth: true
            text: root.shown ? root.setup.error : root.held
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 12
            color: Theme.primary
        }
    }
}
