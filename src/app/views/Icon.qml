import QtQuick
import Tandor
import QtQuick.Shapes

// A line icon by name, drawn from paths in a 24-point box so it takes any colour and size.
// A name ending in ".fill" draws the filled form.
Item {
    id: root
    property string name
    property color color: Theme.primary
    property real size: 16
    property real lineWidth: 1.8

    implicitWidth: size
    implicitHeight: size

    readonly property bool filled: name.endsWith(".fill")
    readonly property string baseName: filled ? name.slice(0, -5) : name
    readonly property var paths: ({
        "archivebox": "M3 5h18v4H3z M5 9v10h14V9 M10 13h4",
        "trash": "M4 7h16 M9 7V4h6v3 M6 7l1 13h10l1-13 M10 11v6 M14 11v6",
        "star": "M12 3l2.7 5.6 6.1.9-4.4 4.3 1 6.1L12 17l-5.4 2.9 1-6.1L3.2 9.5l6.1-.9z",
        "arrowshape.turn.up.left": "M10 5L4 11l6 6 M4 11h10a6 6 0 0 1 6 6v2",
        "arrowshape.turn.up.left.2": "M8 5L2 11l6 6 M13 5l-6 6 6 6 M7 11h7a6 6 0 0 1 6 6v2",
        "arrowshape.turn.up.right": "M14 5l6 6-6 6 M20 11H10a6 6 0 0 0-6 6v2",
        "envelope": "M3 6h18v12H3z M3 7l9 6 9-6",
        "envelope.open": "M3 10l9-6 9 6v9H3z M3 10l9 6 9-6",
        "magnifyingglass": "M10.5 4a6.5 6.5 0 1 0 0 13a6.5 6.5 0 1 0 0-13 M15.5 15.5L20 20",
        "sidebar.left": "M3 5h18v14H3z M9 5v14",
        "square.and.pencil": "M11 4H5v15h15v-6 M18 3l3 3-8 8h-3v-3z",
        "arrow.up.forward.square": "M11 5H5v14h14v-6 M13 4h7v7 M20 4l-9 9",
        "clock": "M12 3a9 9 0 1 0 0 18a9 9 0 1 0 0-18 M12 7v5l3 2",
        "paperplane": "M3 11L21 3l-8 18-2-8z M11 13L21 3",
        "sparkles": "M12 3l1.8 5.2L19 10l-5.2 1.8L12 17l-1.8-5.2L5 10l5.2-1.8z M19 15l.8 2.2L22 18l-2.2.8L19 21l-.8-2.2L16 18l2.2-.8z",
        "xmark": "M6 6l12 12 M18 6L6 18",
        "checkmark": "M5 12l5 5 9-10",
        "ellipsis": "M6 12h.01 M12 12h.01 M18 12h.01",
        "gearshape": "M19.0 10.3L21.5 10.7L21.5 13.3L19.0 13.7L18.2 15.7L19.7 17.8L17.8 19.7L15.7 18.2L13.7 19.0L13.3 21.5L10.7 21.5L10.3 19.0L8.3 18.2L6.2 19.7L4.3 17.8L5.8 15.7L5.0 13.7L2.5 13.3L2.5 10.7L5.0 10.3L5.8 8.3L4.3 6.2L6.2 4.3L8.3 5.8L10.3 5.0L10.7 2.5L13.3 2.5L13.7 5.0L15.7 5.8L17.8 4.3L19.7 6.2L18.2 8.3z M12 9a3 3 0 1 0 0 6a3 3 0 1 0 0-6",
        "cloud": "M7.5 18h9.5a4 4 0 0 0 .6-7.95A6 6 0 0 0 6.3 9.2 4.4 4.4 0 0 0 7.5 18z",
        "at": "M16 12a4 4 0 1 1-8 0a4 4 0 1 1 8 0 M16 12v1.5a2.5 2.5 0 0 0 5 0V12a9 9 0 1 0-4 7.5",
        "bell": "M6 16V11a6 6 0 0 1 12 0v5l2 2H4z M10 20a2 2 0 0 0 4 0",
        "tray": "M3 13l3-8h12l3 8v6H3z M3 13h5l1 3h6l1-3h5",
        "flag": "M5 21V4 M5 4h12l-2 4 2 4H5",
        "paperclip": "M20 11l-8.5 8.5a5 5 0 0 1-7-7L13 4a3.5 3.5 0 0 1 5 5l-8.5 8.5a2 2 0 0 1-3-3L14 7",
        "chevron.down": "M6 9l6 6 6-6",
        "chevron.right": "M9 6l6 6-6 6",
        "chevron.left": "M15 6l-6 6 6 6",
        "plus": "M12 5v14 M5 12h14",
        "arrow.clockwise": "M20 12a8 8 0 1 1-2.3-5.7 M20 4v5h-5",
        "exclamationmark.octagon": "M8 3h8l5 5v8l-5 5H8l-5-5V8z M12 8v5 M12 16h.01",
        "person": "M12 4a4 4 0 1 0 0 8a4 4 0 1 0 0-8 M4 20a8 8 0 0 1 16 0",
        "questionmark": "M9 9a3 3 0 1 1 4.5 2.6c-.9.5-1.5 1.2-1.5 2.4 M12 18h.01"
    })

    Shape {
        width: 24
        height: 24
        scale: root.size / 24
        transformOrigin: Item.TopLeft
        layer.enabled: true
        layer.samples: 4
        layer.smooth: true

        ShapePath {
            strokeColor: root.color
            strokeWidth: root.lineWidth
            fillColor: root.filled ? root.color : "transparent"
            capStyle: ShapePath.RoundCap
            joinStyle: ShapePath.RoundJoin
            PathSvg { path: root.paths[root.baseName] || root.paths["questionmark"] }
        }
    }
}
