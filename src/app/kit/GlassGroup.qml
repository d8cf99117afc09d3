import QtQuick
import Tandor

// Groups neighbouring glass shapes. Without a glass material on this platform it only
// holds its content, sized to it.
Item {
    property real spacing: 0
    implicitWidth: childrenRect.width
    implicitHeight: childrenRect.height
}
