import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tandor

// Asks before sending a message that mentions an attachment and has none. Made the first
// time a composer asks.
AppDialog {
    id: root
    objectName: "missingAttachmentDialog"
    required property ComposerState composer
    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    width: 380
    title: "Send without an attachment?"
    onClosed: root.composer.cancelMissingAttachment()
    contentItem: Text {
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        font.pixelSize: 13
        color: Theme.secondary
        text: "Your message mentions an attachment, but nothing is attached."
    }
    // The buttons in the alert's order, the first one the default.
    footer: Item {
        implicitWidth: missingButtons.implicitWidth + 24
        implicitHeight: missingButtons.implicitHeight + 24
        RowLayout {
            id: missingButtons
            anchors.fill: parent
            anchors.margins: 12
            spacing: 8
            Item { Layout.fillWidth: true }
            GlassButton {
                objectName: "attachInstead"
                text: "Attach a File\u2026"
                prominent: true
                onClicked: { root.composer.attachInstead(); root.close(); }
            }
            GlassButton {
                objectName: "sendAnyway"
                text: "Send Anyway"
                onClicked: { root.composer.sendAnyway(); root.close(); }
            }
            GlassButton {
                objectName: "cancelSend"
                text: "Cancel"
                onClicked: root.close()
            }
        }
    }
}
