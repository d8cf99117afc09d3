import QtQuick
import Tandor
import QtQuick.Shapes
import "IconPaths.js" as IconPaths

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
    // What is drawn: the named path, filled for a ".fill" name.
    property string path: IconPaths.icon(root.baseName)
    property bool fills: root.filled

    // The drawing is made only while the icon is shown: rows and menus hold many icons
    // that are hidden (a star on a conversation that is not flagged).
    Loader {
        active: root.visible && root.path !== ""
        sourceComponent: Shape {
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
                fillColor: root.fills ? root.color : "transparent"
                capStyle: ShapePath.RoundCap
                joinStyle: ShapePath.RoundJoin
                PathSvg { path: root.path }
            }
        }
    }
}
