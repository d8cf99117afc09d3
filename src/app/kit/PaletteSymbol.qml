import QtQuick
import Tandor
import "IconPaths.js" as IconPaths

// A symbol for the palette's rows and the notch card: the window's symbols, plus the few
// only these two surfaces show.
Symbol {
    id: root
    readonly property bool paletteOwn: IconPaths.palette[root.name] !== undefined

    path: root.paletteOwn ? IconPaths.palette[root.name] : IconPaths.symbol(root.baseName)
    fills: !root.paletteOwn && IconPaths.symbolFills(root.name)
}
