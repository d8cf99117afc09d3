import QtQuick
import Tandor
import "IconPaths.js" as IconPaths

// A symbol by name for the main window's controls: the view kit's icons, plus the few
// that only the main window uses. Names ending in ".fill" draw the filled form where
// filling keeps the drawing readable.
Icon {
    id: root
    readonly property bool own: IconPaths.symbols[root.baseName] !== undefined

    path: IconPaths.symbol(root.baseName)
    fills: IconPaths.symbolFills(root.name)
}
