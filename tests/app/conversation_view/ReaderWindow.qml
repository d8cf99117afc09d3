import QtQuick
import Tandor
Window {
    width: 860; height: 900; visible: true
    color: Theme.dark ? "#262628" : "white"
    property alias view: view
    DetailView { id: view; anchors.fill: parent }
}
