import QtQuick
import Tandor
import QtQuick.Shapes

// A symbol for the settings, the add-account sheet and the guide: the few shapes they need
// beyond the shared icon set, and the shared set for every other name.
Item {
    id: root
    property string name
    property color color: Theme.primary
    property real size: 16
    property real lineWidth: 1.8

    implicitWidth: size
    implicitHeight: size

    readonly property var paths: ({
        "paintpalette": "M12 3a9 9 0 1 0 0 18c1.5 0 2-1 2-2s-1-1.5-1-2.5 1-1.5 2-1.5h2a4 4 0 0 0 4-4c0-4.4-4-8-9-8z M7.5 11h.01 M10 7h.01 M15 7h.01",
        "person.crop.circle": "M12 3a9 9 0 1 0 0 18a9 9 0 1 0 0-18 M12 7a3 3 0 1 0 0 6a3 3 0 1 0 0-6 M6.5 18a6.5 6.5 0 0 1 11 0",
        "book": "M4 5a2 2 0 0 1 2-2h5v17H6a2 2 0 0 0-2 1z M20 5a2 2 0 0 0-2-2h-5v17h5a2 2 0 0 1 2 1z",
        "hand.raised": "M8 12V6a1.5 1.5 0 0 1 3 0v5 M11 11V4.5a1.5 1.5 0 0 1 3 0V11 M14 11V6a1.5 1.5 0 0 1 3 0v7a7 7 0 0 1-7 7 6 6 0 0 1-5-3l-2.5-4a1.5 1.5 0 0 1 2.5-1.5L8 14",
        "key": "M8 9a4 4 0 1 0 0 8a4 4 0 1 0 0-8 M11 12l9-9 M17 6l3 3 M15 8l2 2",
        "lock.shield": "M12 3l8 3v6c0 5-3.5 8-8 9-4.5-1-8-4-8-9V6z M9.5 12h5v4h-5z M10.5 12v-1.5a1.5 1.5 0 0 1 3 0V12",
        "eye": "M2 12s3.5-7 10-7 10 7 10 7-3.5 7-10 7S2 12 2 12z M12 9a3 3 0 1 0 0 6a3 3 0 1 0 0-6",
        "eye.slash": "M2 12s3.5-7 10-7 10 7 10 7-3.5 7-10 7S2 12 2 12z M12 9a3 3 0 1 0 0 6a3 3 0 1 0 0-6 M4 4l16 16",
        "safari": "M12 3a9 9 0 1 0 0 18a9 9 0 1 0 0-18 M15.5 8.5l-2 5-5 2 2-5z",
        "exclamationmark.circle": "M12 3a9 9 0 1 0 0 18a9 9 0 1 0 0-18 M12 7.5v5.5 M12 16.5h.01",
        "checkmark.seal": "M12 2l2.4 1.8 3-.2.9 2.9 2.5 1.7-1 2.8 1 2.8-2.5 1.7-.9 2.9-3-.2L12 22l-2.4-1.8-3 .2-.9-2.9-2.5-1.7 1-2.8-1-2.8 2.5-1.7.9-2.9 3 .2z M8.5 12l2.5 2.5 4.5-5",
        "arrow.up.forward.square": "M4 4h16v16H4z M9 15l6-6 M10 9h5v5",
        "icloud": "M7 19h10a4 4 0 0 0 .5-8A6 6 0 0 0 6 10.5A4.3 4.3 0 0 0 7 19z",
        "rectangle.topthird.inset.filled": "M3 5h18v14H3z M6 8h12v3H6z",
        "tray.full": "M3 13l3-8h12l3 8v6H3z M3 13h5l1 2h6l1-2h5 M8 8h8 M7.5 10.5h9",
        "lock": "M6 11h12v9H6z M8.5 11V8a3.5 3.5 0 0 1 7 0v3"
    })
    readonly property string baseName: name.endsWith(".fill") ? name.slice(0, -5) : name
    readonly property bool own: paths[baseName] !== undefined
    // Filled marks drawn as a solid disc with the mark cut out in white.
    readonly property bool disc: name === "checkmark.circle.fill" || name === "exclamationmark.circle.fill"
                                 || name === "largecircle.fill.circle"

    Symbol {
        visible: !root.own && !root.disc
        anchors.fill: parent
        name: root.own || root.disc ? "" : root.baseName
        color: root.color
        size: root.size
        lineWidth: root.lineWidth
    }

    Shape {
        visible: root.own
        width: 24
        height: 24
        scale: root.size / 24
        transformOrigin: Item.TopLeft
        layer.enabled: true
        layer.samples: 4
        ShapePath {
            strokeColor: root.color
            strokeWidth: root.lineWidth
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            joinStyle: ShapePath.RoundJoin
            PathSvg { path: root.own ? root.paths[root.baseName] : "" }
        }
    }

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
