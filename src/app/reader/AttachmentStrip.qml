import QtQuick
import QtQuick.Controls
import Tandor

// A message's attachments as a sideways-scrolling row of chips: a click opens a private
// copy with the desktop's application, the menu also saves one into Downloads. A chip
// shows a name on one line and, when it has to cut it, keeps its extension in sight: the
// type the desktop opens the file as is never hidden behind a break or a long gap.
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
    // The widest a file's name is drawn.
    readonly property real nameWidth: 240

    // Wheels turned with Shift held move the row sideways, as they move wide mail.
    WheelHandler {
        acceptedModifiers: Qt.ShiftModifier
        target: null
        onWheel: (wheel) => {
            const step = wheel.pixelDelta.y !== 0 ? wheel.pixelDelta.y : wheel.angleDelta.y / 120 * 60;
            root.contentX = Math.max(0, Math.min(root.contentWidth - root.width, root.contentX - step));
        }
    }

    Row {
        id: row
        spacing: 8
        Repeater {
            model: root.attachments
            delegate: AbstractButton {
                id: chip
                required property var modelData
                readonly property var label: Reader.attachmentLabel(modelData.filename)
                hoverEnabled: true
                implicitWidth: chipRow.implicitWidth + 20
                implicitHeight: chipRow.implicitHeight + 12
                ToolTip.visible: hovered
                ToolTip.text: chip.label.name + "\nClick to open. Right-click to save."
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
                            // Too long a name: its beginning, "…" and its extension.
                            TextMetrics { id: whole; font: name.font; text: chip.label.name }
                            TextMetrics { id: ending; font: name.font; text: chip.label.extension }
                            TextMetrics {
                                id: beginning
                                font: name.font
                                text: chip.label.stem
                                elide: Text.ElideRight
                                elideWidth: root.nameWidth - ending.advanceWidth
                            }
                            Text {
                                id: name
                                objectName: "attachmentName"
                                // Cut above, where the extension stays, and never again here.
                                text: whole.advanceWidth <= root.nameWidth ? chip.label.name
                                                                           : beginning.elidedText + chip.label.extension
                                textFormat: Text.PlainText
                                maximumLineCount: 1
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
