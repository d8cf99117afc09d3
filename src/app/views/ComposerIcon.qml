import QtQuick
import Tandor
import QtQuick.Shapes

// The composer's own line icons (formatting, chips, AI bar), drawn in a 24-point box like
// Icon; any other name is drawn by Icon.
Item {
    id: root
    property string name
    property color color: Theme.primary
    property real size: 16
    property real lineWidth: 1.8

    implicitWidth: size
    implicitHeight: size

    readonly property var composerPaths: ({
        "bold": "M7 5h6a3.5 3.5 0 0 1 0 7H7z M7 12h7a3.5 3.5 0 0 1 0 7H7z",
        "italic": "M10 5h8 M6 19h8 M14 5l-4 14",
        "underline": "M7 4v7a5 5 0 0 0 10 0V4 M5 20h14",
        "strikethrough": "M16 7.5a4 3 0 0 0-8 0c0 2 2 3 4 3.5 M4 12h16 M8 16.5a4 3 0 0 0 8 0",
        "list.bullet": "M9 6h11 M9 12h11 M9 18h11 M4.5 6h.01 M4.5 12h.01 M4.5 18h.01",
        "list.number": "M10 6h10 M10 12h10 M10 18h10 M4 5l1.5-1v5 M3.5 13.5a1.5 1.5 0 1 1 2.5 1L3.5 17h3",
        "link": "M10 14a4 4 0 0 0 5.7 0l3-3a4 4 0 0 0-5.7-5.7l-1 1 M14 10a4 4 0 0 0-5.7 0l-3 3a4 4 0 0 0 5.7 5.7l1-1",
        "textformat": "M4 19l5-14h2l5 14 M6.5 13.5h7 M17 15l4 4 M21 15l-4 4",
        "doc": "M6 3h8l4 4v14H6z M14 3v4h4",
        "xmark.circle.fill": "M12 3a9 9 0 1 0 0 18a9 9 0 1 0 0-18 M9 9l6 6 M15 9l-6 6",
        "text.badge.plus": "M4 6h10 M4 11h10 M4 16h6 M18 13v6 M15 16h6",
        "wand.and.stars": "M4 20L15 9 M13 7l4 4 M18 3v3 M16.5 4.5h3 M20 9v2 M19 10h2",
        "character.bubble": "M4 5h16v11H9l-4 4v-4H4z M9 13l3-6 3 6 M10 11h4",
        "arrow.up.forward.square": "M11 5H5v14h14v-6 M13 4h7v7 M20 4l-9 9",
        "chevron.up.chevron.down": "M8 9l4-4 4 4 M8 15l4 4 4-4",
        "text.quote": "M5 7h14 M5 12h14 M5 17h9",
        "exclamationmark.triangle": "M12 3l10 18H2z M12 10v5 M12 18h.01",
        "bell.badge": "M6 16V11a6 6 0 0 1 9-5.2 M18 11v5l2 2H4l2-2 M10 20a2 2 0 0 0 4 0 M19 3a2.5 2.5 0 1 0 0 5a2.5 2.5 0 1 0 0-5"
    })

    readonly property string ownPath: root.composerPaths[root.name] || ""
    readonly property bool filled: root.ownPath === "" && root.name.endsWith(".fill")
        && root.composerPaths[root.name.slice(0, -5)] !== undefined
    readonly property string path: root.ownPath !== "" ? root.ownPath
        : root.filled ? root.composerPaths[root.name.slice(0, -5)] : ""

    Icon {
        visible: root.path === ""
        name: root.name
        color: root.color
        size: root.size
        lineWidth: root.lineWidth
    }

    Shape {
        visible: root.path !== ""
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
            PathSvg { path: root.path !== "" ? root.path : "M0 0" }
        }
    }
}
