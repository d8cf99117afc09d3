import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tandor

// Looks like a search field but opens the command palette: it names the place the user is
// in and shows the account the window is narrowed to as a removable chip.
AbstractButton {
    id: root
    property var appModel
    property var listState  // the place name and the account chip

    implicitWidth: 560
    implicitHeight: 32
    hoverEnabled: true
    focusPolicy: Qt.NoFocus
    ToolTip.visible: hovered
    ToolTip.delay: 800
    ToolTip.text: "Search mail, run a command, or ask a question (" + Shortcuts.label("Ctrl+K") + ")"
    onClicked: if (root.appModel && root.appModel.palette !== "commands") root.appModel.palette = "commands"

    background: Item {
        Rectangle {
            anchors.fill: parent
            radius: height / 2
            color: Theme.withAlpha(Theme.primary, root.hovered ? 0.06 : 0.035)
        }
        GlassBackground {
            anchors.fill: parent
            capsule: true
            color: "transparent"
        }
    }
    leftPadding: 12
    rightPadding: 8
    contentItem: RowLayout {
        spacing: 8
        Symbol {
            name: "magnifyingglass"
            size: 13
            lineWidth: 2
            color: Theme.secondary
        }
        Rectangle {
            objectName: "accountChip"
            visible: root.listState ? root.listState.chipAccountID !== "" : false
            implicitWidth: chipRow.implicitWidth + 6
            implicitHeight: chipRow.implicitHeight + 4
            radius: height / 2
            color: Theme.withAlpha(Theme.primary, 0.07)
            RowLayout {
                id: chipRow
                x: 4
                anchors.verticalCenter: parent.verticalCenter
                spacing: 5
                AccountBadge {
                    email: root.listState ? root.listState.chipTitle : ""
                    colorIndex: root.listState ? root.listState.chipColorIndex : 0
                    size: 14
                }
                Text {
                    text: root.listState ? root.listState.chipTitle : ""
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    font.weight: Font.Medium
                    color: Theme.primary
                }
                AbstractButton {
                    objectName: "clearAccountFilter"
                    implicitWidth: 14
                    implicitHeight: 14
                    focusPolicy: Qt.NoFocus
                    hoverEnabled: true
                    ToolTip.visible: hovered
                    ToolTip.text: "Show all accounts"
                    background: null
                    contentItem: Item {
                        Symbol {
                            anchors.centerIn: parent
                            name: "xmark"
                            size: 8.5
                            lineWidth: 2.8
                            color: Theme.secondary
                        }
                    }
                    onClicked: root.appModel.setAccountFilterText("")
                }
            }
        }
        Text {
            objectName: "searchPlace"
            Layout.fillWidth: true
            text: "Search " + (root.listState ? root.listState.placeName : "Inbox")
            textFormat: Text.PlainText
            font.pixelSize: 13
            color: Theme.secondary
            elide: Text.ElideRight
        }
        KeyCap { key: Shortcuts.label("Ctrl+K") }
    }
}
