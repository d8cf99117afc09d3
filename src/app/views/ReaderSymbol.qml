import QtQuick
import QtQuick.Shapes
import Tandor

// A symbol for the reader and the assistant home: the reader's own drawings, else the
// main window's symbols. Names ending in ".fill" draw filled where the shape allows.
Item {
    id: root
    property string name
    property color color: Theme.primary
    property real size: 16
    property real lineWidth: 1.8

    implicitWidth: size
    implicitHeight: size

    readonly property string baseName: name.endsWith(".fill") ? name.slice(0, -5) : name
    readonly property bool fills: name.endsWith(".fill") && root.solid.indexOf(baseName) >= 0
    readonly property var solid: ["star", "paperplane", "clock.badge", "sun.horizon", "checkmark.seal"]
    readonly property var drawings: ({
        "sparkle": "M12 3l2 7 7 2-7 2-2 7-2-7-7-2 7-2z",
        "chevron.right.2": "M6 6l6 6-6 6 M12 6l6 6-6 6",
        "arrow.up.left.and.arrow.down.right": "M4 10V4h6 M4 4l6 6 M20 14v6h-6 M20 20l-6-6",
        "arrow.down.right.and.arrow.up.left": "M10 4v6H4 M10 10L4 4 M14 20v-6h6 M14 14l6 6",
        "envelope.badge.minus": "M3 6h11 M3 6v12h18v-6 M3 7l9 6 4-2.7 M17 5h5",
        "envelope.badge": "M3 6h12 M3 6v12h18v-7 M3 7l9 6 4-2.7 M19 2.5a2.5 2.5 0 1 0 0 5a2.5 2.5 0 1 0 0-5",
        "checkmark.circle": "M12 3a9 9 0 1 0 0 18a9 9 0 1 0 0-18 M8 12l3 3 5-6",
        "checkmark.circle.fill": "M12 3a9 9 0 1 0 0 18a9 9 0 1 0 0-18 M8 12l3 3 5-6",
        "character.bubble": "M4 5h16v11H10l-5 4v-4H4z M8 13l2.5-6 2.5 6 M9 11h3 M15 8h3 M16.5 8v5",
        "shield.lefthalf.filled": "M12 3l8 3v6c0 5-3.5 8-8 9-4.5-1-8-4-8-9V6z M12 3v18 M12 7H7 M12 11H6 M12 15H7",
        "shield.slash": "M12 3l8 3v6c0 5-3.5 8-8 9-4.5-1-8-4-8-9V6z M4 4l16 16",
        "exclamationmark.shield": "M12 3l8 3v6c0 5-3.5 8-8 9-4.5-1-8-4-8-9V6z M12 8v5 M12 16h.01",
        "exclamationmark.triangle": "M12 3L2 20h20z M12 9v5 M12 17h.01",
        "eye.slash": "M2 12s3.5-6 10-6 10 6 10 6-3.5 6-10 6S2 12 2 12z M12 9a3 3 0 1 0 0 6a3 3 0 1 0 0-6 M4 4l16 16",
        "photo": "M3 5h18v14H3z M3 16l5-5 4 4 3-3 6 6 M15.5 8.5h.01",
        "doc": "M6 3h8l4 4v14H6z M14 3v4h4",
        "doc.richtext": "M6 3h8l4 4v14H6z M14 3v4h4 M9 12h6 M9 15h6 M9 18h4",
        "doc.zipper": "M6 3h8l4 4v14H6z M14 3v4h4 M11 5h1 M11 8h1 M11 11h1 M10 13h3v3h-3z",
        "calendar": "M4 5h16v15H4z M4 10h16 M8 3v4 M16 3v4",
        "mappin.and.ellipse": "M12 3a5 5 0 0 0-5 5c0 4 5 9 5 9s5-5 5-9a5 5 0 0 0-5-5z M12 7h.01 M5 18c0 1.5 3 3 7 3s7-1.5 7-3",
        "xmark.circle": "M12 3a9 9 0 1 0 0 18a9 9 0 1 0 0-18 M9 9l6 6 M15 9l-6 6",
        "questionmark.circle": "M12 3a9 9 0 1 0 0 18a9 9 0 1 0 0-18 M9.5 9.5a2.5 2.5 0 1 1 3.7 2.2c-.8.4-1.2 1-1.2 1.8 M12 16.5h.01",
        "sun.horizon": "M3 18h18 M7 18a5 5 0 0 1 10 0 M12 5v3 M5 9l2 2 M19 9l-2 2 M6 21h12",
        "creditcard": "M3 6h18v12H3z M3 10h18 M6 15h4",
        "shippingbox": "M4 8l8-4 8 4v9l-8 4-8-4z M4 8l8 4 8-4 M12 12v9 M8 6l8 4",
        "airplane": "M2 13l9-2V5a1.5 1.5 0 0 1 3 0v6l8 2v2l-8-1v4l2 2v1l-3.5-1L9 21v-1l2-2v-4l-9 1z",
        "arrow.triangle.2.circlepath": "M4 12a8 8 0 0 1 14-5.3 M18 3v4h-4 M20 12a8 8 0 0 1-14 5.3 M6 21v-4h4",
        "key": "M8 14a4 4 0 1 0 0-8a4 4 0 1 0 0 8 M11 11l9 9 M17 17l2-2 M15 15l2-2",
        "tray.2": "M3 10l2-5h14l2 5v3H3z M3 10h5l1 2h6l1-2h5 M3 16h18v4H3z",
        "arrow.up": "M12 20V5 M6 11l6-6 6 6",
        "paperplane": "M3 11L21 3l-8 18-2-8z M11 13L21 3",
        "clock": "M12 3a9 9 0 1 0 0 18a9 9 0 1 0 0-18 M12 7v5l3 2",
        "star": "M12 3l2.7 5.6 6.1.9-4.4 4.3 1 6.1L12 17l-5.4 2.9 1-6.1L3.2 9.5l6.1-.9z",
        "flag": "M5 21V4 M5 4h12l-2 4 2 4H5",
        "chevron.down": "M6 9l6 6 6-6",
        "chevron.right": "M9 6l6 6-6 6",
        "checkmark": "M5 12l5 5 9-10",
        "square.and.pencil": "M11 4H5v15h15v-6 M18 3l3 3-8 8h-3v-3z",
        "paperclip": "M20 11l-8.5 8.5a5 5 0 0 1-7-7L13 4a3.5 3.5 0 0 1 5 5l-8.5 8.5a2 2 0 0 1-3-3L14 7"
    })
    readonly property bool own: drawings[name] !== undefined || drawings[baseName] !== undefined
    readonly property bool circleFill: name.endsWith(".circle.fill") || name === "exclamationmark.shield.fill"

    Shape {
        visible: root.own
        width: 24
        height: 24
        scale: root.size / 24
        transformOrigin: Item.TopLeft
        layer.enabled: root.own
        layer.samples: 4
        layer.smooth: true

        ShapePath {
            strokeColor: root.color
            strokeWidth: root.lineWidth
            fillColor: root.fills ? root.color : "transparent"
            capStyle: ShapePath.RoundCap
            joinStyle: ShapePath.RoundJoin
            PathSvg { path: root.own ? (root.drawings[root.name] || root.drawings[root.baseName]) : "M0 0" }
        }
    }
    Symbol {
        visible: !root.own
        anchors.fill: parent
        name: root.name
        color: root.color
        size: root.size
        lineWidth: root.lineWidth
    }
}
