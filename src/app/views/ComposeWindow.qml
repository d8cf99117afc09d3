import QtQuick
import Tandor
import QtQuick.Controls

// A window of its own for one draft. The composer view is placed in `content`; the window
// is never restored at the next launch.
ApplicationWindow {
    id: window
    property string draftID
    property alias content: holder.sourceComponent

    objectName: "compose-" + draftID
    title: "New Message"
    width: 640
    height: 560
    background: WindowBackdrop {}

    Loader {
        id: holder
        anchors.fill: parent
    }
}
