import QtQuick
import Tandor

// A mail provider's small mark in a rounded square: its icon where the app ships one,
// otherwise a simple mark of our own in the provider's colours (a letter for AOL, Yahoo
// and Zoho; a cloud for iCloud; an envelope for the others).
Item {
    id: root
    property string provider: "other"  // the provider's raw value: "gmail", "yahoo", …
    property real size: 24

    implicitWidth: size
    implicitHeight: size

    readonly property string iconSource: Theme.providerIcon(root.provider)
    readonly property var names: ({ gmail: "Gmail", icloud: "iCloud", outlook: "Outlook", yahoo: "Yahoo",
                                     aol: "AOL", fastmail: "Fastmail", zoho: "Zoho", other: "Other" })
    // Face colour, then the mark: a glyph name, or letters; and the mark's colour.
    readonly property var marks: ({
        gmail: { face: "white", glyph: "envelope", tint: "#d93025" },
        icloud: { face: "#3d9bf0", glyph: "cloud.fill", tint: "white" },
        outlook: { face: "#0a64c8", glyph: "envelope", tint: "white" },
        yahoo: { face: "#6001d2", letters: "Y!", tint: "white" },
        aol: { face: "black", letters: "AOL", tint: "white" },
        fastmail: { face: "#2b4d8c", glyph: "envelope.open", tint: "white" },
        zoho: { face: "#f2b318", letters: "Z", tint: "white" },
        other: { face: "#8e8e93", glyph: "envelope", tint: "white" }
    })
    readonly property var mark: root.marks[root.provider] || root.marks.other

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
        objectName: "providerFace"
        anchors.fill: parent
        radius: root.size * 0.3
        color: root.iconSource !== "" ? "white" : root.mark.face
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
            visible: root.iconSource === "" && root.mark.letters !== undefined
            text: root.mark.letters || ""
            textFormat: Text.PlainText
            color: root.mark.tint
            font.pixelSize: Math.max(1, Math.round(root.size * (text.length > 2 ? 0.4 : 0.52)))
            font.weight: Font.Black
        }
        Icon {
            objectName: "providerGlyph"
            anchors.centerIn: parent
            visible: root.iconSource === "" && root.mark.glyph !== undefined
            name: root.mark.glyph || ""
            size: root.size * 0.62
            lineWidth: 2.2
            color: root.mark.tint
        }
    }
}
