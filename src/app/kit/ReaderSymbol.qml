import QtQuick
import Tandor
import "IconPaths.js" as IconPaths

// A symbol for the reader and the assistant home: the reader's own drawings, else the
// main window's symbols. Names ending in ".fill" draw filled where the shape allows.
Symbol {
    id: root
    readonly property string readerPath: IconPaths.reader[root.name] || IconPaths.reader[root.baseName] || ""
    // Of the reader's own drawings these have a filled form.
    readonly property var solid: ["star", "paperplane", "clock.badge", "sun.horizon", "checkmark.seal"]

    path: root.readerPath !== "" ? root.readerPath : IconPaths.symbol(root.baseName)
    fills: root.readerPath !== "" ? root.filled && root.solid.indexOf(root.baseName) >= 0 : IconPaths.symbolFills(root.name)
}
