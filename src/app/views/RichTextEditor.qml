import QtQuick
import QtQuick.Controls
import Tandor

// The body's text area, driven by its controller: the area attaches itself when made,
// reports selection moves, handles the formatting keys and pastes plain text only.
ScrollView {
    id: root
    required property RichTextController controller
    property alias area: area

    clip: true
    contentWidth: availableWidth
    ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

    TextArea {
        id: area
        objectName: "composerBody"
        textFormat: TextEdit.RichText
        wrapMode: TextEdit.Wrap
        selectByMouse: true
        persistentSelection: true
        leftPadding: 18
        rightPadding: 18
        topPadding: 14
        bottomPadding: 14
        font.pixelSize: 14
        color: Theme.primary
        selectionColor: Theme.withAlpha(Theme.accent, 0.3)
        selectedTextColor: Theme.primary
        background: null

        // Links are not followed while writing, but they show the hand like links do.
        HoverHandler { cursorShape: area.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.IBeamCursor }

        Component.onCompleted: {
            root.controller.linkColor = Theme.accent;
            root.controller.attachItem(area, area.textDocument);
        }
        Component.onDestruction: root.controller.detachItem(area)
        onCursorPositionChanged: root.controller.refreshState()
        onSelectionStartChanged: root.controller.refreshState()
        onSelectionEndChanged: root.controller.refreshState()

        Keys.onPressed: (event) => {
            const ctrl = event.modifiers === Qt.ControlModifier;
            const ctrlShift = event.modifiers === (Qt.ControlModifier | Qt.ShiftModifier);
            if (ctrl && event.key === Qt.Key_B) root.controller.toggleBold();
            else if (ctrl && event.key === Qt.Key_I) root.controller.toggleItalic();
            else if (ctrl && event.key === Qt.Key_U) root.controller.toggleUnderline();
            else if (ctrl && event.key === Qt.Key_K) root.controller.insertLink();
            else if ((ctrl && event.key === Qt.Key_V) || (event.modifiers === Qt.ShiftModifier && event.key === Qt.Key_Insert))
                root.controller.pastePlain();
            else if (ctrl && event.key === Qt.Key_Z) root.controller.undo();
            else if (ctrlShift && event.key === Qt.Key_Z || ctrl && event.key === Qt.Key_Y) root.controller.redo();
            else return;
            event.accepted = true;
        }
    }

    Connections {
        target: root.controller
        function onLinkRequested(hasSelection) {
            linkDialog.hasSelection = hasSelection;
            linkField.text = "";
            linkDialog.open();
        }
    }

    AppDialog {
        id: linkDialog
        property bool hasSelection: false
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        title: "Add a link"
        width: 340
        onOpened: linkField.forceActiveFocus()
        onAccepted: root.controller.addLink(linkField.text)
        onClosed: area.forceActiveFocus()

        contentItem: Column {
            spacing: 10
            Text {
                width: parent.width
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                color: Theme.secondary
                font.pixelSize: 13
                text: linkDialog.hasSelection ? "The selected text will link to this address."
                                              : "The address is added where the cursor is."
            }
            TextField {
                id: linkField
                width: 300
                height: 24
                placeholderText: "https://"
                onAccepted: linkDialog.accept()
            }
        }
        footer: DialogButtonBox {
            Button { text: "Add Link"; DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole }
            Button { text: "Cancel"; DialogButtonBox.buttonRole: DialogButtonBox.RejectRole }
        }
    }
}
