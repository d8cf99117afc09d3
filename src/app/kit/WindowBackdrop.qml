import QtQuick
import Tandor

// What lies behind a window's content: a soft veiled surface when the translucent
// preference is on (this platform cannot blur what is behind the window), else a solid
// colour.
Rectangle {
    color: Theme.windowColor
    gradient: Prefs.translucent ? veil : null

    Gradient {
        id: veil
        GradientStop { position: 0; color: Theme.dark ? Qt.rgba(0.13, 0.13, 0.145, 1) : Qt.rgba(0.965, 0.967, 0.975, 1) }
        GradientStop { position: 1; color: Theme.dark ? Qt.rgba(0.095, 0.095, 0.105, 1) : Qt.rgba(0.93, 0.933, 0.945, 1) }
    }
}
