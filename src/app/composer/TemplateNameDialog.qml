import QtQuick
import QtQuick.Controls
import Tandor

// Names the draft's text as a template. Made the first time a composer saves one.
AppDialog {
    id: root
    objectName: "templateDialog"
    required property ComposerState composer
    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    closePolicy: Popup.CloseOnEscape  // the typed name goes only by a button or Escape
    width: 360
    title: "Save as template"
    onOpened: nameField.forceActiveFocus()
    onAccepted: root.composer.saveTemplate()
    onClosed: root.composer.namingTemplate = false
    contentItem: Column {
        spacing: 10
        Text {
            width: parent.width
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            font.pixelSize: 13
            color: Theme.secondary
            text: "The text of this message is saved for reuse. Write {name} where the recipient's first name should go."
        }
        TextField {
            id: nameField
            width: parent.width
            placeholderText: "Name, e.g. Meeting follow-up"
            text: root.composer.templateName
            onTextEdited: root.composer.templateName = text
            onAccepted: root.accept()
        }
    }
    footer: DialogButtonBox {
        Button { text: "Save"; DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole }
        Button { text: "Cancel"; DialogButtonBox.buttonRole: DialogButtonBox.RejectRole }
    }
}
