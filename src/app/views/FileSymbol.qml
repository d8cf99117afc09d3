import QtQuick
import QtQuick.Shapes
import Tandor

// The type of a listed file as a small document picture: a picture, a sheet, a text, an
// archive, or plain data.
Item {
    id: root
    property string name: "doc"
    property color color: Theme.secondary
    property real size: 28

    implicitWidth: size
    implicitHeight: size

    readonly property var paths: ({
        "doc": "M6 3h8l4 4v14H6z M14 3v4h4",
        "doc.richtext": "M6 3h8l4 4v14H6z M14 3v4h4 M9 12h6 M9 15h6 M9 18h4",
        "doc.zipper": "M6 3h8l4 4v14H6z M14 3v4h4 M11 5h1 M11 8h1 M11 11h1 M10 13h3v3h-3z",
        "photo": "M3 5h18v14H3z M3 16l5-5 4 4 3-3 6 6 M15.5 8.5h.01",
        "tablecells": "M4 4h16v16H4z M4 9h16 M4 14.5h16 M10 4v16 M15 4v16"
    })

    Shape {
        width: 24
        height: 24
        scale: root.size / 24
        transformOrigin: Item.TopLeft
        layer.enabled: true
        layer.samples: 4
        ShapePath {
            strokeColor: root.color
            strokeWidth: 1.5
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            joinStyle: ShapePath.RoundJoin
            PathSvg { path: root.paths[root.name] || root.paths["doc"] }
        }
    }
}
