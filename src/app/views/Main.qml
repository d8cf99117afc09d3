import QtQuick
import QtQuick.Controls

ApplicationWindow {
    id: window
    objectName: "main"
    title: "Tandor"
    width: 1360
    height: 840
    minimumWidth: 1040
    minimumHeight: 620
    visible: true
}
