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
    // The scrolled area clips too: a long body's lines out of sight are then left out of
    // each frame, instead of every line of it being drawn and cut off at the edge.
    Component.onCompleted: contentItem.clip = true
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

        // The line under misspelt words, drawn over the part of the text in sight (an
        // image as tall as a long body would be copied whole with every change).
        SpellMarks {
            objectName: "spellMarks"
            readonly property real viewTop: root.contentItem ? root.contentItem.contentY : 0
            readonly property real viewHeight: root.contentItem ? root.contentItem.height : area.height
            y: Math.max(0, Math.min(area.height, viewTop))
            width: area.width
            height: Math.max(0, Math.min(viewHeight, area.height - y))
            textItem: area
        }

        // Links are not followed while writing, but they show the hand like links do.
        HoverHandler { cursorShape: area.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.IBeamCursor }

        // A right click on an underlined word offers the dictionary's suggestions.
        TapHandler {
            acceptedButtons: Qt.RightButton
            onTapped: (point) => {
                const spelling = root.controller.spellingAt(area.positionAt(point.position.x, point.position.y));
                if (spelling.word === undefined) return;
                spellMenu.show(spelling);
            }
        }

        Component.onCompleted: {
            root.controller.linkColor = Theme.accent;
            root.controller.attachItem(area, area.textDocument);
        }
        Component.onDestruction: root.controller.detachItem(area)
        onCursorPositionChanged: root.controller.refreshState()
        onSelectionStartChanged: root.controller.refreshState()
        onSelectionEndChanged: root.controller.refreshState()

        // Its Ctrl+K adds a link, ahead of the window's search (the key router reads this).
        readonly property var ownShortcuts: ["Ctrl+K"]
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

    AppMenu {
        id: spellMenu
        objectName: "spellingMenu"
        property var spelling: ({})
        property var entries: []
        // Filled afresh for each word: its suggestions, or a note that there are none.
        function show(found) {
            for (const item of entries) removeItem(item);
            const made = [];
            const words = found.suggestions.length > 0 ? found.suggestions : [""];
            for (let i = 0; i < words.length; ++i) {
                const item = suggestion.createObject(null, { word: words[i] });
                insertItem(i, item);
                made.push(item);
            }
            entries = made;
            spelling = found;
            popup();
        }
    }
    Component {
        id: suggestion
        PlainMenuItem {
            property string word
            text: word !== "" ? word : "No Guesses Found"
            enabled: word !== ""
            onTriggered: root.controller.replaceWord(spellMenu.spelling.start, spellMenu.spelling.end, word)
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
        closePolicy: Popup.CloseOnEscape  // the typed address goes only by a button or Escape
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
