import QtQuick
import Tandor
import QtQuick.Controls

// The settings window; the settings view is placed in `content`.
ApplicationWindow {
    id: window
    property alias content: holder.sourceComponent

    objectName: "settings"
    title: "Settings"
    width: 720
    height: 560
    minimumWidth: 560
    minimumHeight: 420
    background: WindowBackdrop {}

    Loader {
        id: holder
        anchors.fill: parent
    }
}
