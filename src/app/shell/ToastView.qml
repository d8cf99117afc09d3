import QtQuick
import QtQuick.Controls
import Tandor

// The model's transient message: a warning sign for errors, the text on at most two lines,
// and Undo when the toast offers it.
Item {
    id: root
    property var appModel
    property var toast  // {text, isError, canUndo}

    implicitWidth: Math.min(520, row.implicitWidth + 32)
    implicitHeight: row.implicitHeight + 20

    // Shadow under the capsule.
    Rectangle {
        anchors.fill: surface
        anchors.topMargin: 6
        anchors.bottomMargin: -6
        radius: height / 2
        color: Qt.rgba(0, 0, 0, 0.10)
    }
    // The glass on an opaque base: list text behind the capsule never shows through it.
    Rectangle {
        anchors.fill: surface
        radius: surface.radius
        color: Theme.panelColor
    }
    GlassBackground {
        id: surface
        anchors.fill: parent
        capsule: true
    }

    Row {
        id: row
        anchors.centerIn: parent
        width: Math.min(implicitWidth, root.width - 32)
        spacing: 12

        Symbol {
            objectName: "toastWarning"
            anchors.verticalCenter: parent.verticalCenter
            visible: !!(root.toast && root.toast.isError === true)
            name: "exclamationmark.triangle.fill"
            color: "#f5c400"
            size: 15
        }
        Text {
            objectName: "toastText"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, 520 - 32 - (undo.visible ? undo.width + 12 : 0) - (root.toast && root.toast.isError ? 27 : 0))
            text: root.toast ? root.toast.text : ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            font.pixelSize: 13
            font.weight: Font.Medium
            color: Theme.primary
        }
        AbstractButton {
            id: undo
            objectName: "toastUndo"
            anchors.verticalCenter: parent.verticalCenter
            visible: !!(root.toast && root.toast.canUndo === true)
            implicitWidth: undoRow.implicitWidth
            implicitHeight: undoRow.implicitHeight
            focusPolicy: Qt.NoFocus
            onClicked: if (root.appModel) root.appModel.undo()
            contentItem: Row {
                id: undoRow
                spacing: 5
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Undo"
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                    color: Theme.accent
                }
                KeyCap { anchors.verticalCenter: parent.verticalCenter; key: "Z" }
            }
        }
    }
}
