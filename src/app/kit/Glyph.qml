import QtQuick
import Tandor
import "IconPaths.js" as IconPaths

// A symbol for the settings, the add-account sheet and the guide: the few shapes they need
// beyond the shared icon set, and the shared set for every other name.
Symbol {
    id: root
    readonly property bool glyphOwn: IconPaths.glyphs[root.baseName] !== undefined
    // Filled marks drawn as a solid disc with the mark cut out in white.
    readonly property bool disc: name === "checkmark.circle.fill" || name === "exclamationmark.circle.fill"
                                 || name === "largecircle.fill.circle"

    path: root.disc ? "" : root.glyphOwn ? IconPaths.glyphs[root.baseName] : IconPaths.symbol(root.baseName)
    fills: false

    Rectangle {
        visible: root.disc
        anchors.fill: parent
        anchors.margins: root.size * 0.06
        radius: width / 2
        color: root.name === "largecircle.fill.circle" ? "transparent" : root.color
        border.width: root.name === "largecircle.fill.circle" ? Math.max(1.2, root.size * 0.09) : 0
        border.color: root.color
        Rectangle {
            visible: root.name === "largecircle.fill.circle"
            anchors.centerIn: parent
            width: parent.width * 0.5
            height: width
            radius: width / 2
            color: root.color
        }
        Icon {
            visible: root.name !== "largecircle.fill.circle"
            anchors.centerIn: parent
            name: root.name === "checkmark.circle.fill" ? "checkmark" : "exclamationmark.triangle"
            size: root.size * 0.62
            lineWidth: 2.6
            color: "white"
        }
    }
}
