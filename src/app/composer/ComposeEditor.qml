import QtQuick
import QtQuick.Controls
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

    // The file choosers and the dialogs are made the first time they show: most drafts need
    // none of them, and making them (the choosers' module above all) made every editor
    // slower to open.
    Loader { id: picker }
    Loader { id: templateNaming }
    Loader { id: missingAlert }
    function made(loader, file) {
        if (!loader.item) loader.setSource(Qt.resolvedUrl(file), { composer: state });
        return loader.item;
    }
    Connections {
        target: state
        function onImportingChanged() { if (state.importing) root.made(picker, "AttachPicker.qml").choose(); }
        function onNamingTemplateChanged() { if (state.namingTemplate) root.made(templateNaming, "TemplateNameDialog.qml").open(); }
        function onMissingAttachmentChanged() {
            if (state.missingAttachment) root.made(missingAlert, "MissingAttachmentAlert.qml").open();
            else if (missingAlert.item) missingAlert.item.close();
        }
    }
}
