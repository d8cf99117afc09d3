import QtQuick
import QtQuick.Controls
import Tandor

// One chip per attached file, with its name, size and a remove button; nothing at all
// while the draft has no attachments.
Item {
    id: root
    required property ComposerState composer

    visible: root.composer.attachments.length > 0
    implicitHeight: visible ? chips.height + 8 : 0

    function sizeText(bytes) {
        if (bytes < 1000) return bytes + " bytes";
        const units = ["KB", "MB", "GB", "TB"];
        let value = bytes / 1000;
        let unit = 0;
        while (value >= 1000 && unit < units.length - 1) { value /= 1000; unit++; }
        return (value < 10 ? value.toFixed(1) : Math.round(value)) + " " + units[unit];
    }

    // The chips wrap onto more lines rather than running past the composer's edge; a
    // name too long for one line is shortened in the middle, keeping its extension.
    Flow {
        id: chips
        x: 18
        width: root.width - 36
        spacing: 6
        Repeater {
            model: root.composer.attachments
            Rectangle {
                id: chipFrame
                required property var modelData
                objectName: "attachmentChip"
                width: chip.width + 20
                height: chip.height + 12
                radius: 8
                color: Theme.withAlpha(Theme.primary, 0.05)
                border.width: 1
                border.color: Theme.hairline
                Row {
                    id: chip
                    anchors.centerIn: parent
                    spacing: 6
                    ComposerIcon { id: fileIcon; anchors.verticalCenter: parent.verticalCenter; name: "doc"; size: 13; color: Theme.accent }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        // What the line leaves beside the icon, the size and the button.
                        width: Math.min(implicitWidth, Math.max(40, chips.width - 20 - 3 * chip.spacing - fileIcon.width - size.width - remove.width))
                        text: chipFrame.modelData.filename
                        textFormat: Text.PlainText
                        maximumLineCount: 1
                        elide: Text.ElideMiddle
                        font.pixelSize: 12
                        color: Theme.primary
                    }
                    Text {
                        id: size
                        anchors.verticalCenter: parent.verticalCenter
                        text: root.sizeText(chipFrame.modelData.size)
                        textFormat: Text.PlainText
                        font.pixelSize: 12
                        color: Theme.secondary
                    }
                    AbstractButton {
                        id: remove
                        objectName: "removeAttachment"
                        anchors.verticalCenter: parent.verticalCenter
                        width: 16
                        height: 16
                        Accessible.name: "Remove " + chipFrame.modelData.filename
                        onClicked: root.composer.removeAttachment(chipFrame.modelData.id)
                        contentItem: ComposerIcon { name: "xmark.circle.fill"; size: 14; color: Theme.secondary }
                    }
                }
            }
        }
    }
}
