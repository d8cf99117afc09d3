import QtQuick
import Tandor

// A light tint behind a control: the colour at the given opacity, in a capsule or a
// rounded rectangle, outlined by a hairline.
Rectangle {
    property color tint: Theme.accent
    property real strength: 0.12
    property bool capsule: true
    radius: capsule ? height / 2 : 12
    color: Theme.withAlpha(tint, strength)
    border.width: 1
    border.color: Theme.hairline
}
