import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tandor

// The notes section: notes kept beside the mail, the first line of each its title, saved
// as the user types.
Item {
    id: root
    objectName: "notesView"
    readonly property var tertiary: Theme.withAlpha(Theme.primary, 0.45)

    NotesSection {
        id: section
        objectName: "notesSection"
        appModel: Shell.model
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        ColumnLayout {
            Layout.preferredWidth: 300
            Layout.maximumWidth: 300
            Layout.fillHeight: true
            spacing: 0
            SectionBar {
                Layout.fillWidth: true
                title: "Notes"
                detail: section.notes.length > 0 ? String(section.notes.length) : ""
                GlassBackground {
                    capsule: true
                    interactive: true
                    width: 34
                    height: 34
                    IconButton {
                        objectName: "newNote"
                        anchors.centerIn: parent
                        iconName: "square.and.pencil"
                        help: "New note"
                        size: 30
                        onClicked: section.add()
                    }
                }
            }
            Hairline { Layout.fillWidth: true }
            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true
                EmptyState {
                    visible: section.notes.length === 0
                    anchors.fill: parent
                    icon: "note.text"
                    title: "No notes yet"
                    detail: "Jot down anything you want to keep beside your mail."
                }
                ListView {
                    objectName: "noteList"
                    visible: section.notes.length > 0
                    anchors.fill: parent
                    clip: true
                    spacing: 1
                    topMargin: 6
                    bottomMargin: 6
                    leftMargin: 6
                    rightMargin: 6
                    model: section.notes
                    ScrollBar.vertical: ScrollBar {}
                    delegate: ListRow {
                        id: noteRow
                        required property var modelData
                        width: ListView.view.width - 12
                        selected: modelData.id === section.selectedID
                        onClicked: section.choose(modelData.id)
                        ColumnLayout {
                            width: parent.width
                            spacing: 2
                            Text {
                                Layout.fillWidth: true
                                text: noteRow.modelData.title
                                textFormat: Text.PlainText
                                font.pixelSize: 13
                                font.weight: Font.Medium
                                color: Theme.primary
                                elide: Text.ElideRight
                            }
                            RowLayout {
                                Layout.fillWidth: true
                                spacing: 6
                                Text {
                                    text: Dates.shortDate(noteRow.modelData.updated, new Date())
                                    textFormat: Text.PlainText
                                    font.pixelSize: 12
                                    color: root.tertiary
                                }
                                Text {
                                    Layout.fillWidth: true
                                    text: noteRow.modelData.preview
                                    textFormat: Text.PlainText
                                    font.pixelSize: 12
                                    color: Theme.secondary
                                    elide: Text.ElideRight
                                }
                            }
                        }
                        TapHandler {
                            acceptedButtons: Qt.RightButton
                            onTapped: noteMenu.popup()
                        }
                        AppMenu {
                            id: noteMenu
                            PlainMenuItem {
                                text: "Delete Note"
                                onTriggered: section.remove(noteRow.modelData.id)
                            }
                        }
                    }
                }
            }
        }
        Hairline { vertical: true; Layout.fillHeight: true; Layout.preferredWidth: 1 }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            EmptyState {
                anchors.fill: parent
                visible: section.selectedID === ""
                icon: "square.and.pencil"
                title: "Choose or start a note"
                detail: "The first line becomes its title."
            }
            ColumnLayout {
                anchors.fill: parent
                visible: section.selectedID !== ""
                spacing: 0
                RowLayout {
                    Layout.fillWidth: true
                    Layout.preferredHeight: 50
                    Layout.leftMargin: 14
                    Layout.rightMargin: 14
                    Text {
                        text: "Saved on this computer"
                        textFormat: Text.PlainText
                        font.pixelSize: 12
                        color: root.tertiary
                    }
                    Item { Layout.fillWidth: true }
                    IconButton {
                        objectName: "deleteNote"
                        iconName: "trash"
                        help: "Delete this note"
                        size: 30
                        onClicked: section.remove(section.selectedID)
                    }
                }
                Hairline { Layout.fillWidth: true }
                ScrollView {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    TextArea {
                        id: editor
                        objectName: "noteEditor"
                        leftPadding: 22
                        rightPadding: 22
                        topPadding: 16
                        bottomPadding: 16
                        textFormat: TextEdit.PlainText
                        wrapMode: TextEdit.Wrap
                        font.pixelSize: 14
                        color: Theme.primary
                        background: null
                        text: section.text
                        onTextChanged: section.changed(text)
                        onActiveFocusChanged: section.editing = activeFocus
                        // A new note is typed into at once.
                        Connections {
                            target: section
                            function onEditingChanged() { if (section.editing && !editor.activeFocus) editor.forceActiveFocus(); }
                        }
                    }
                }
            }
        }
    }
}
