import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Tandor

// The message editor: inline in the detail pane (with its own header row) or as the
// content of a compose window. It keeps view state only; the draft lives in the app model.
Item {
    id: root
    property var appModel: Shell.model
    property string draftID
    // True in the detail pane, false in a compose window.
    property bool inline: false
    readonly property alias composer: state
    // Emitted after a message was handed over for sending and after discarding.
    signal closed()

    implicitWidth: 640
    implicitHeight: 560

    ComposerState {
        id: state
        appModel: root.appModel
        draftID: root.draftID
        isInline: root.inline
        onCloseRequested: root.closed()
    }

    // The draft is loaded once, as soon as both the view and its draft are there.
    Component.onCompleted: state.load()
    Connections {
        target: state
        function onDraftChanged() { if (!state.loaded) state.load(); }
    }
    Component.onDestruction: state.disappear()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // The inline header: the title, pop out and close.
        RowLayout {
            visible: root.inline
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 10
            Layout.topMargin: 8
            Layout.bottomMargin: 8
            spacing: 6
            Text {
                text: state.title
                textFormat: Text.PlainText
                font.pixelSize: 15
                font.weight: Font.DemiBold
                color: Theme.primary
            }
            Item { Layout.fillWidth: true }
            IconButton {
                iconName: "arrow.up.forward.square"
                help: "Open in a separate window"
                size: 30
                onClicked: state.popOut()
            }
            IconButton {
                iconName: "xmark"
                help: "Close (the draft is kept)"
                size: 30
                onClicked: state.close()
            }
        }

        ComposerHeaderFields {
            composer: state
            Layout.fillWidth: true
        }

        // A draft whose last send was cut short says so, for its message may have gone.
        Text {
            objectName: "sendNote"
            visible: state.sendNote !== ""
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            Layout.bottomMargin: 6
            text: state.sendNote
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 12
            font.weight: Font.DemiBold
            color: "#ff9500"
        }

        ComposerFormatBar {
            composer: state
            Layout.fillWidth: true
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: Theme.hairline
            opacity: 0.5
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            RichTextEditor {
                id: body
                anchors.fill: parent
                controller: state.editor
            }
            Text {
                x: 23
                y: 14
                visible: state.editor.isEmpty
                text: "Write your message\u2026"
                textFormat: Text.PlainText
                font.pixelSize: 14
                color: Theme.withAlpha(Theme.primary, 0.3)
            }
        }

        QuotedCard {
            visible: !!state.quoted
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.bottomMargin: 8
            quoted: state.quoted
            included: state.includeQuote
            expanded: state.expandQuote
            onIncludedToggled: (value) => state.includeQuote = value
        }

        ComposerAttachments {
            composer: state
            Layout.fillWidth: true
            Layout.preferredHeight: implicitHeight
        }

        ComposerAIBar {
            composer: state
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 6
        }

        ComposerFooter {
            composer: state
            Layout.fillWidth: true
        }
    }

    // Files dropped anywhere on the editor are attached; the drop is always taken.
    DropArea {
        anchors.fill: parent
        onDropped: (drop) => {
            if (drop.hasUrls) state.attachAll(drop.urls);
            drop.accept();
        }
    }

    FileDialog {
        id: chooser
        title: "Attach files"
        fileMode: FileDialog.OpenFiles
        currentFolder: state.attachFolder
        onAccepted: {
            state.attachAll(chooser.selectedFiles);
            state.importing = false;
        }
        onRejected: if (!ownChooser.visible) state.importing = false
    }
    // Where the desktop has no file chooser of its own, the drawn dialog chooses one file
    // at a time: the app's own chooser takes its place.
    AttachChooser {
        id: ownChooser
        onChosen: (files) => state.attachAll(files)
        onClosed: state.importing = false
    }
    Connections {
        target: state
        function onImportingChanged() {
            if (!state.importing) return;
            chooser.open();
            // A chooser that cannot be shown counts as cancelled, so the next click tries again.
            if (!chooser.visible) {
                state.importing = false;
            } else if (Theme.fileDialogDrawn(root)) {
                ownChooser.openIn(state.attachFolder);
                chooser.close();
            }
        }
        function onNamingTemplateChanged() { if (state.namingTemplate) templateDialog.open(); }
        function onMissingAttachmentChanged() { if (state.missingAttachment) missingDialog.open(); else missingDialog.close(); }
    }

    AppDialog {
        id: templateDialog
        objectName: "templateDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        closePolicy: Popup.CloseOnEscape  // the typed name goes only by a button or Escape
        width: 360
        title: "Save as template"
        onOpened: nameField.forceActiveFocus()
        onAccepted: state.saveTemplate()
        onClosed: state.namingTemplate = false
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
                text: state.templateName
                onTextEdited: state.templateName = text
                onAccepted: templateDialog.accept()
            }
        }
        footer: DialogButtonBox {
            Button { text: "Save"; DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole }
            Button { text: "Cancel"; DialogButtonBox.buttonRole: DialogButtonBox.RejectRole }
        }
    }

    AppDialog {
        id: missingDialog
        objectName: "missingAttachmentDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        width: 380
        title: "Send without an attachment?"
        onClosed: state.cancelMissingAttachment()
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
                    onClicked: { state.attachInstead(); missingDialog.close(); }
                }
                GlassButton {
                    objectName: "sendAnyway"
                    text: "Send Anyway"
                    onClicked: { state.sendAnyway(); missingDialog.close(); }
                }
                GlassButton {
                    objectName: "cancelSend"
                    text: "Cancel"
                    onClicked: missingDialog.close()
                }
            }
        }
    }
}
