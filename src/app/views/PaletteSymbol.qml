import QtQuick
import QtQuick.Shapes
import Tandor

// A symbol for the palette's rows and the notch card: the window's symbols, plus the few
// only these two surfaces show.
Item {
    id: root
    property string name
    property color color: Theme.primary
    property real size: 16
    property real lineWidth: 1.8

    implicitWidth: size
    implicitHeight: size

    readonly property var extra: ({
        "tray.2": "M3 13h5l1.5 2.5h5L16 13h5 M3 13l2.5-7h13L21 13v6H3z M6 9h12",
        "tray.and.arrow.down": "M3 14h5l1.5 2.5h5L16 14h5v6H3z M12 3v9 M8.5 8.5L12 12l3.5-3.5",
        "person.crop.circle": "M12 3a9 9 0 1 0 0 18a9 9 0 1 0 0-18 M12 7a3 3 0 1 0 0 6a3 3 0 1 0 0-6 M6.5 18a6.5 6.5 0 0 1 11 0",
        "person.crop.circle.badge.plus": "M11 4a8 8 0 1 0 8 8 M11 8a2.7 2.7 0 1 0 0 5.4a2.7 2.7 0 1 0 0-5.4 M6 17.5a6 6 0 0 1 10 0 M19 2v6 M16 5h6",
        "envelope.badge.minus": "M3 6h11 M3 6v12h18v-6 M3 7l9 6 4-2.7 M16 5h6",
        "doc": "M6 3h8l4 4v14H6z M14 3v4h4",
        "arrow.up.forward.app": "M4 8v12h12 M4 8h4 M16 20v-4 M10 14L20 4 M13 4h7v7",
        "sparkle": "M12 3l2 7 7 2-7 2-2 7-2-7-7-2 7-2z",
        "arrow.up": "M12 20V5 M6 11l6-6 6 6",
        "checkmark.circle.fill": "M12 3a9 9 0 1 0 0 18a9 9 0 1 0 0-18 M8 12l3 3 5-6"
    })
    readonly property bool own: extra[root.name] !== undefined

    Symbol {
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
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            joinStyle: ShapePath.RoundJoin
            PathSvg { path: root.own ? root.extra[root.name] : "M0 0" }
        }
    }
}
