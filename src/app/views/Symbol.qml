import QtQuick
import QtQuick.Shapes
import Tandor

// A symbol by name for the main window's controls: the view kit's icons, plus the few
// that only the main window uses. Names ending in ".fill" draw the filled form where
// filling keeps the drawing readable.
Item {
    id: root
    property string name
    property color color: Theme.primary
    property real size: 16
    property real lineWidth: 1.8

    implicitWidth: size
    implicitHeight: size

    readonly property string baseName: name.endsWith(".fill") ? name.slice(0, -5) : name
    readonly property bool fills: name.endsWith(".fill") && (baseName === "star" || baseName === "tag")
    readonly property var extra: ({
        "exclamationmark.triangle": "M12 3L2 20h20z M12 9v5 M12 17h.01",
        "person.crop.rectangle.stack": "M4 6h16v14H4z M7 3h10 M12 9a2.5 2.5 0 1 0 0 5a2.5 2.5 0 1 0 0-5 M8 18a4 4 0 0 1 8 0",
        "note.text": "M5 3h14v18H5z M8 8h8 M8 12h8 M8 16h5",
        "text.badge.plus": "M4 6h11 M4 11h11 M4 16h7 M18 13v8 M14 17h8",
        "calendar": "M4 5h16v15H4z M4 10h16 M8 3v4 M16 3v4",
        "chevron.left": "M15 6l-6 6 6 6",
        "person.2": "M9 6a3 3 0 1 0 0 6a3 3 0 1 0 0-6 M3 20a6 6 0 0 1 12 0 M16 7a2.5 2.5 0 1 1 0 5 M17.5 14.5a5 5 0 0 1 3.5 5.5",
        "wand.and.stars": "M4 20L15 9 M13 7l3 3 M18 3v4 M16 5h4 M20 11v3 M18.5 12.5h3",
        "circle.lefthalf.filled": "M12 3a9 9 0 1 0 0 18a9 9 0 1 0 0-18 M12 3v18 M12 7h-4 M12 11h-6 M12 15h-6 M12 19h-3",
        "sun.max": "M12 8a4 4 0 1 0 0 8a4 4 0 1 0 0-8 M12 2v2 M12 20v2 M2 12h2 M20 12h2 M4.9 4.9l1.4 1.4 M17.7 17.7l1.4 1.4 M4.9 19.1l1.4-1.4 M17.7 6.3l1.4-1.4",
        "moon": "M20 14.5A8 8 0 1 1 9.5 4a6.5 6.5 0 0 0 10.5 10.5z",
        "checkmark.icloud": "M7 19h10a4 4 0 0 0 .5-8A6 6 0 0 0 6 10.5A4.3 4.3 0 0 0 7 19z M9.5 14.5l2 2 3.5-3.5",
        "exclamationmark.icloud": "M7 19h10a4 4 0 0 0 .5-8A6 6 0 0 0 6 10.5A4.3 4.3 0 0 0 7 19z M12 11.5v3 M12 16.8h.01",
        "keyboard": "M5 6h14a2 2 0 0 1 2 2v8a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2V8a2 2 0 0 1 2-2z M7 9.5h.01 M10.3 9.5h.01 M13.7 9.5h.01 M17 9.5h.01 M8.5 12.3h.01 M12 12.3h.01 M15.5 12.3h.01 M8.5 15h7",
        "line.3.horizontal.decrease": "M4 7h16 M7 12h10 M10 17h4",
        "envelope.badge": "M3 6h12 M3 6v12h18v-7 M3 7l9 6 4-2.7 M19 2.5a2.5 2.5 0 1 0 0 5a2.5 2.5 0 1 0 0-5",
        "arrow.triangle.2.circlepath": "M4 12a8 8 0 0 1 14-5.3 M18 3v4h-4 M20 12a8 8 0 0 1-14 5.3 M6 21v-4h4",
        "checkmark.circle": "M12 3a9 9 0 1 0 0 18a9 9 0 1 0 0-18 M8 12l3 3 5-6",
        "star.slash": "M12 3l2.7 5.6 6.1.9-4.4 4.3 1 6.1L12 17l-5.4 2.9 1-6.1L3.2 9.5l6.1-.9z M4 4l16 16",
        "xmark.bin": "M4 7h16 M6 7l1 13h10l1-13 M10 11l4 4 M14 11l-4 4",
        "tag": "M3 12V4h8l10 10-8 8z M7.5 7.5h.01",
        "doc.on.doc": "M8 8h11v13H8z M5 16V3h11",
        "pencil.line": "M4 20h4L19 9l-4-4L4 16z M13 7l4 4 M12 20h8",
        "bell.badge": "M6 16v-5a6 6 0 0 1 9-5.2 M18 11v5l2 2H4l2-2 M10 20a2 2 0 0 0 4 0 M19 2.5a2.5 2.5 0 1 0 0 5a2.5 2.5 0 1 0 0-5",
        "plus.circle": "M12 3a9 9 0 1 0 0 18a9 9 0 1 0 0-18 M12 8v8 M8 12h8",
        "circle": "M12 3a9 9 0 1 0 0 18a9 9 0 1 0 0-18",
        "envelope.open": "M3 10l9-6 9 6v9H3z M3 10l9 6 9-6",
        "clock": "M12 3a9 9 0 1 0 0 18a9 9 0 1 0 0-18 M12 7v5l3 2",
        "archivebox": "M3 5h18v4H3z M5 9v10h14V9 M10 13h4",
        "trash": "M4 7h16 M9 7V4h6v3 M6 7l1 13h10l1-13 M10 11v6 M14 11v6"
    })
    readonly property bool own: extra[baseName] !== undefined

    Icon {
        visible: !root.own
        anchors.fill: parent
        name: root.own ? "" : root.name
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
        layer.enabled: root.own
        layer.samples: 4
        layer.smooth: true

        ShapePath {
            strokeColor: root.color
            strokeWidth: root.lineWidth
            fillColor: root.fills ? root.color : "transparent"
            capStyle: ShapePath.RoundCap
            joinStyle: ShapePath.RoundJoin
            PathSvg { path: root.own ? root.extra[root.baseName] : "M0 0" }
        }
    }
}
