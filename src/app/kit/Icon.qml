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
        sourceComponent: Item {
            id: drawing
            width: 24
            height: 24

            // Drawn in software, the icon shows a picture of its layer once taken: the
            // software renderer repaints every layer with every frame the window draws (a
            // list scrolling beside the icon), a picture only when it moves. The picture is
            // taken again whenever the drawing changes.
            readonly property bool software: GraphicsInfo.api === GraphicsInfo.Software
            readonly property string drawn: [root.path, root.color, root.lineWidth, root.fills].join("|")
            property url pictureUrl
            property string pictureOf: ""
            readonly property bool showsPicture: pictureOf === drawn && pictureImage.status === Image.Ready

            function takePicture() {
                if (!software || pictureOf === drawn || !drawing.Window.window) return;
                const taken = drawn;
                const ratio = Screen.devicePixelRatio;
                const asked = shape.grabToImage(result => {
                    if (taken !== drawing.drawn) return;  // changed meanwhile: taken again
                    // The result goes once this returns: the picture loads from it now.
                    drawing.pictureUrl = result.url;
                    drawing.pictureOf = taken;
                }, Qt.size(24 * ratio, 24 * ratio));
                if (asked) drawing.Window.window.update();  // taken as the next frame is drawn
            }
            onDrawnChanged: Qt.callLater(takePicture)
            onSoftwareChanged: Qt.callLater(takePicture)  // known once the window is
            Component.onCompleted: Qt.callLater(takePicture)

            Shape {
                id: shape
                width: 24
                height: 24
                scale: root.size / 24
                transformOrigin: Item.TopLeft
                visible: !drawing.showsPicture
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
            Image {
                id: pictureImage
                width: 24
                height: 24
                scale: root.size / 24
                transformOrigin: Item.TopLeft
                visible: drawing.showsPicture
                smooth: true
                source: drawing.pictureOf === drawing.drawn ? drawing.pictureUrl : ""
            }
        }
    }
}
