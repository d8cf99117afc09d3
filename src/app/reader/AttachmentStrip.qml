import QtQuick
import QtQuick.Controls
import Tandor

// A message's attachments as a sideways-scrolling row of chips: a click opens a private
// copy with the desktop's application, the menu also saves one into Downloads.
Flickable {
    id: root
    property var attachments: []  // [{id, filename, mimeType, size}]
    signal openRequested(var attachment)
    signal saveRequested(var attachment)

    implicitHeight: row.implicitHeight
    contentWidth: row.implicitWidth
    contentHeight: row.implicitHeight
    flickableDirection: Flickable.HorizontalFlick
    boundsBehavior: Flickable.StopAtBounds
    clip: true

    Row {
        id: row
        spacing: 8
        Repeater {
            model: root.attachments
            delegate: AbstractButton {
                id: chip
                required property var modelData
                hoverEnabled: true
                implicitWidth: chipRow.implicitWidth + 20
                implicitHeight: chipRow.implicitHeight + 12
                ToolTip.visible: hovered
                ToolTip.text: "Click to open. Right-click to save."
                ToolTip.delay: 600
                onClicked: root.openRequested(modelData)
                background: Rectangle {
                    radius: 8
                    color: chip.hovered ? Theme.withAlpha(Theme.primary, 0.08) : Theme.card
                    border.width: 1
                    border.color: Theme.hairline
                }
                contentItem: Item {
                    Row {
                        id: chipRow
                        anchors.centerIn: parent
                        spacing: 7
                        ReaderSymbol {
                            anchors.verticalCenter: parent.verticalCenter
                            name: Reader.attachmentIcon(chip.modelData.mimeType)
                            size: 16
                            color: Theme.accent
                        }
                        Column {
                            Text {
                                text: chip.modelData.filename
                                textFormat: Text.PlainText
                                maximumLineCount: 1
                                elide: Text.ElideRight
                                width: Math.min(implicitWidth, 240)
                                font.pixelSize: 11
                                font.weight: Font.Medium
                                color: Theme.primary
                            }
                            Text {
                                text: Reader.byteCount(chip.modelData.size || 0)
                                textFormat: Text.PlainText
                                font.pixelSize: 10
                                color: Theme.secondary
                            }
                        }
                    }
                }
                TapHandler {
                    acceptedButtons: Qt.RightButton
                    onTapped: menu.popup()
                }
                AppMenu {
                    id: menu
                    PlainMenuItem { text: "Open"; onTriggered: root.openRequested(chip.modelData) }
                    PlainMenuItem { text: "Save to Downloads"; onTriggered: root.saveRequested(chip.modelData) }
                }
            }
        }
    }
}
