import QtQuick
import Tandor

// A mail provider's small mark in a rounded square: its icon where the app ships one,
// lettering for AOL and Yahoo, else the at sign.
Item {
    id: root
    property string provider: "other"  // the provider's raw value: "gmail", "yahoo", …
    property real size: 24

    implicitWidth: size
    implicitHeight: size

    readonly property string iconSource: Theme.providerIcon(root.provider)
    readonly property var names: ({ gmail: "Gmail", icloud: "iCloud", outlook: "Outlook", yahoo: "Yahoo",
                                     aol: "AOL", fastmail: "Fastmail", zoho: "Zoho", other: "Other" })
    readonly property bool lettered: root.iconSource === "" && (root.provider === "aol" || root.provider === "yahoo")

    Accessible.role: Accessible.Graphic
    Accessible.name: root.names[root.provider] || "Other"

    Rectangle {  // shadow under the mark
        anchors.fill: face
        anchors.topMargin: 0.5
        anchors.bottomMargin: -0.5
        radius: face.radius
        color: Qt.rgba(0, 0, 0, 0.22)
    }

    Rectangle {
        id: face
        anchors.fill: parent
        radius: root.size * 0.3
        color: root.provider === "aol" && root.lettered ? "black"
             : root.provider === "yahoo" && root.lettered ? Qt.rgba(0.38, 0, 0.82, 1)
             : "white"
        border.width: 0.5
        border.color: Qt.rgba(0, 0, 0, 0.08)

        Image {
            anchors.fill: parent
            anchors.margins: root.size * (root.provider === "gmail" ? 0.17 : 0.1)
            visible: root.iconSource !== ""
            source: root.iconSource
            fillMode: Image.PreserveAspectFit
            smooth: true
            mipmap: true
        }
        Text {
            anchors.centerIn: parent
            visible: root.lettered
            text: root.provider === "aol" ? "AOL" : "Y!"
            color: "white"
            font.pixelSize: Math.max(1, Math.round(root.size * (root.provider === "aol" ? 0.4 : 0.52)))
            font.weight: root.provider === "aol" ? Font.ExtraBold : Font.Black
        }
        Icon {
            anchors.centerIn: parent
            visible: root.iconSource === "" && !root.lettered
            name: "at"
            size: root.size * 0.6
            lineWidth: 2.4
            color: Qt.rgba(0.45, 0.45, 0.45, 1)
        }
    }
}
