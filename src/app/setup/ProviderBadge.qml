import QtQuick
import Tandor

// The square mark of a provider choice: a bundled picture on white when the app ships one,
// else a badge drawn in the provider's colours.
Item {
    id: root
    property string option: "other"
    property real size: 36

    readonly property real r: 0.26 * size
    readonly property string picture: Theme.providerIcon(option)

    implicitWidth: size
    implicitHeight: size

    Rectangle {  // soft shadow
        anchors.fill: parent
        anchors.topMargin: 0.5
        anchors.bottomMargin: -0.5
        radius: root.r
        color: Qt.rgba(0, 0, 0, 0.08)
    }
    Rectangle {
        id: face
        anchors.fill: parent
        radius: root.r
        color: root.picture !== "" ? "white" : ({ gmail: "white", icloud: "white", yahoo: Qt.rgba(0.38, 0, 0.82, 1),
                                                  fastmail: Qt.rgba(0.04, 0.25, 0.53, 1) })[root.option] || "transparent"

        Rectangle {  // the two choices drawn on a vertical gradient
            visible: root.picture === "" && (root.option === "outlook" || root.option === "other")
            anchors.fill: parent
            radius: root.r
            gradient: Gradient {
                GradientStop { position: 0; color: root.option === "outlook" ? Qt.rgba(0.06, 0.53, 0.93, 1) : Qt.rgba(0.62, 0.62, 0.62, 1) }
                GradientStop { position: 1; color: root.option === "outlook" ? Qt.rgba(0.0, 0.36, 0.75, 1) : Qt.rgba(0.45, 0.45, 0.45, 1) }
            }
        }

        Image {
            visible: root.picture !== ""
            anchors.fill: parent
            anchors.margins: (root.option === "gmail" ? 0.17 : 0.12) * root.size
            source: root.picture
            fillMode: Image.PreserveAspectFit
            smooth: true
            mipmap: true
        }

        Text {
            id: mark
            visible: root.picture === "" && root.option !== "icloud" && root.option !== "gmail"
            anchors.centerIn: parent
            text: ({ outlook: "O", yahoo: "Y!", fastmail: "F", other: "@" })[root.option] || "@"
            font.pixelSize: Math.max(1, Math.round((({ outlook: 0.60, yahoo: 0.50, fastmail: 0.60, other: 0.58 })[root.option] || 0.58) * root.size))
            font.weight: root.option === "yahoo" ? Font.Black : root.option === "other" ? Font.Bold : Font.ExtraBold
            font.italic: root.option === "yahoo"
            color: root.option === "fastmail" ? Qt.rgba(0.42, 0.80, 1, 1) : "white"
        }
        // Gmail's "M" in the four colours of its mark, left to right.
        Item {
            visible: root.picture === "" && root.option === "gmail"
            anchors.centerIn: parent
            width: gmailM.implicitWidth
            height: gmailM.implicitHeight
            Text {
                id: gmailM
                text: "M"
                font.pixelSize: Math.max(1, Math.round(0.62 * root.size))
                font.weight: Font.ExtraBold
                color: "transparent"
            }
            Repeater {
                model: [Qt.rgba(0.26, 0.52, 0.96, 1), Qt.rgba(0.92, 0.26, 0.21, 1),
                        Qt.rgba(0.98, 0.74, 0.02, 1), Qt.rgba(0.20, 0.66, 0.33, 1)]
                delegate: Item {
                    required property color modelData
                    required property int index
                    x: index * gmailM.implicitWidth / 4
                    width: gmailM.implicitWidth / 4
                    height: gmailM.implicitHeight
                    clip: true
                    Text {
                        x: -parent.x
                        text: "M"
                        font: gmailM.font
                        color: parent.modelData
                    }
                }
            }
        }
        Glyph {
            visible: root.picture === "" && root.option === "icloud"
            anchors.centerIn: parent
            name: "icloud"
            size: 0.56 * root.size
            lineWidth: 2.6
            color: Qt.rgba(0.11, 0.49, 0.95, 1)
        }
    }
    Rectangle {  // outline
        anchors.fill: parent
        radius: root.r
        color: "transparent"
        border.width: 1
        border.color: Qt.rgba(0, 0, 0, 0.08)
    }
}
