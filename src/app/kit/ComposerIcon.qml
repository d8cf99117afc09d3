import QtQuick
import Tandor
import "IconPaths.js" as IconPaths

// The composer's own line icons (formatting, chips, AI bar), drawn in a 24-point box like
// Icon; any other name is drawn by Icon.
Icon {
    id: root
    // A composer name, or its filled form ("name.fill" of a composer name).
    readonly property string composerPath: IconPaths.composer[root.name]
        || (root.filled && IconPaths.composer[root.baseName]) || ""

    path: root.composerPath !== "" ? root.composerPath : IconPaths.icon(root.baseName)
    fills: root.filled && IconPaths.composer[root.name] === undefined
}
