import QtQuick
import Tandor
import QtQuick.Controls

// The settings window; it shows the settings view unless a `content` is given.
ApplicationWindow {
    id: window
    property Component content: null

    objectName: "settings"
    title: "Settings"
    width: 880
    height: 600
    minimumWidth: 880
    minimumHeight: 600
    maximumWidth: 880
    maximumHeight: 600
    background: WindowBackdrop {}

    // Closed like this desktop's other settings windows. A popup open in it (a menu, a
    // list) takes Escape first and closes alone.
    Shortcut {
        sequences: ["Ctrl+W", "Esc"]
        onActivated: window.close()
    }

    Loader {
        id: holder
        anchors.fill: parent
        sourceComponent: window.content || settingsView
    }
    Component {
        id: settingsView
        SettingsView {}
    }
}
