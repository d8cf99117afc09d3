import QtQuick
import Tandor

// The shared "glass" surface: the tint at 0.85 of its own opacity (a tint at 16 % ends at
// about 14 %), or a frosted fill without one, outlined by a hairline. Set `capsule` for
// fully rounded ends, else `radius`.
Rectangle {
    id: root
    property var tint: undefined
    property bool capsule: false
    property bool interactive: false  // kept for callers; it has no look of its own here

    readonly property bool tinted: root.tint !== undefined && root.tint !== null
    // The tint as a colour, whatever form the caller gave it in (a name or a colour).
    readonly property color tintColor: root.tinted ? root.tint : "transparent"

    radius: capsule ? height / 2 : 8
    color: root.tinted ? Theme.withAlpha(root.tintColor, root.tintColor.a * 0.85)
         : Theme.dark ? Qt.rgba(0.17, 0.17, 0.185, 0.86) : Qt.rgba(1, 1, 1, 0.78)
    border.width: 1
    border.color: Theme.hairline
}
