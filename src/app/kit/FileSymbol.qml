import QtQuick
import Tandor
import "IconPaths.js" as IconPaths

// The type of a listed file as a small document picture: a picture, a sheet, a text, an
// archive, or plain data.
Icon {
    id: root
    name: "doc"
    color: Theme.secondary
    size: 28
    lineWidth: 1.5

    path: IconPaths.files[root.name] || IconPaths.files["doc"]
    fills: false
}
