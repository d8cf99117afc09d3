import QtQuick
import QtQuick.Controls
import Tandor

// A one-time sign-in code found in a conversation; a click copies it.
AbstractButton {
    id: root
    property string code
    property var listState  // copies the code and says so

    hoverEnabled: true
    focusPolicy: Qt.NoFocus
    implicitWidth: row.implicitWidth + 14
    implicitHeight: row.implicitHeight + 4
    ToolTip.visible: hovered
    ToolTip.delay: 600
    ToolTip.text: "Copy the code " + root.code
    onClicked: if (root.listState) root.listState.copyCode(root.code)

    background: Rectangle {
        radius: 6
        color: Theme.withAlpha(Theme.accent, root.hovered ? 0.18 : 0.1)
        border.width: 1
        border.color: Theme.withAlpha(Theme.accent, 0.3)
    }
    contentItem: Item {
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 4
            Symbol {
                anchors.verticalCenter: parent.verticalCenter
                name: root.hovered ? "doc.on.doc.fill" : "doc.on.doc"
                size: 9.5
                lineWidth: root.hovered ? 2.6 : 2.2
                color: Theme.accent
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: root.code
                textFormat: Text.PlainText
                font.pixelSize: 11
                font.weight: Font.DemiBold
                font.family: "monospace"
                color: Theme.accent
            }
        }
    }
}
