import QtQuick
import Tandor
import QtQuick.Controls

// A window of its own for one draft: the composer view for `draftID`, unless a `content`
// is given. The window is never restored at the next launch.
ApplicationWindow {
    id: window
    property string draftID
    property Component content: null

    objectName: "compose-" + draftID
    title: "New Message"
    width: 640
    height: 560
    background: WindowBackdrop {}

    Loader {
        id: holder
        anchors.fill: parent
        sourceComponent: window.content || composeView
    }
    Component {
        id: composeView
        ComposeView {}
    }
}
