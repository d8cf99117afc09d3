import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Tandor

// The files section: attachments of the stored mail, searched and narrowed by kind; a
// click opens one, the menu keeps it or shows its email.
Item {
    id: root
    objectName: "filesView"

    FilesSection {
        id: section
        objectName: "filesSection"
        appModel: Shell.model
        onSaveRequested: (filename) => {
            saveDialog.currentFolder = section.saveFolder;
            saveDialog.selectedFile = section.saveFolder + "/" + encodeURIComponent(filename);
            saveDialog.open();
            // A dialog that cannot be shown counts as cancelled, so the section takes the
            // next click again.
            if (!saveDialog.visible) section.saveTo("");
            else Theme.mendFileDialogs(root);
        }
        onReplaceRequested: (filename, folderName) => {
            replaceDialog.filename = filename;
            replaceDialog.folderName = folderName;
            replaceDialog.open();
        }
    }
    FileDialog {
        id: saveDialog
        objectName: "saveDialog"
        fileMode: FileDialog.SaveFile
        acceptLabel: "Save"
        // The section asks before a file is replaced, the same way whichever dialog shows.
        options: FileDialog.DontConfirmOverwrite
        onAccepted: section.saveTo(selectedFile, currentFolder)
        onRejected: section.saveTo("")
    }
    // Replacing a file is the user's choice; Cancel goes back to choosing a place.
    AppDialog {
        id: replaceDialog
        objectName: "replaceDialog"
        property string filename
        property string folderName
        anchors.centerIn: Overlay.overlay
        modal: true
        title: "\u201c" + filename + "\u201d already exists. Do you want to replace it?"
        Text {
            width: 360
            text: "A file of that name is already in \u201c" + replaceDialog.folderName
                  + "\u201d. Replacing it overwrites what it holds."
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 12
            color: Theme.secondary
        }
        footer: DialogButtonBox {
            Button {
                objectName: "replaceButton"
                text: "Replace"
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
            Button {
                objectName: "keepChoosingButton"
                text: "Cancel"
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
        }
        onAccepted: section.replace()
        onRejected: {
            saveDialog.open();
            if (!saveDialog.visible) section.saveTo("");
            else Theme.mendFileDialogs(root);
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        SectionBar {
            Layout.fillWidth: true
            title: "Files"
            detail: section.shown.length > 0 ? String(section.shown.length) : ""
            SegmentedPicker {
                objectName: "kindPicker"
                anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                entries: section.kinds.map(k => ({ title: k, value: k }))
                current: section.kind
                onPicked: (value) => section.kind = value
            }
            SearchField {
                objectName: "filesSearch"
                width: 230
                height: 28
                radius: 8
                fontSize: 12
                placeholder: "File name, sender or subject"
                onTextChanged: section.search = text
            }
        }
        Hairline { Layout.fillWidth: true }
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            EmptyState {
                visible: section.shown.length === 0
                anchors.fill: parent
                icon: section.loaded ? "paperclip" : "arrow.triangle.2.circlepath"
                title: section.emptyTitle
                detail: section.loaded ? "Files appear here from emails Tandor has downloaded: recent mail, and anything you've opened." : ""
            }
            ListView {
                objectName: "fileList"
                visible: section.shown.length > 0
                anchors.fill: parent
                clip: true
                topMargin: 6
                bottomMargin: 6
                leftMargin: 6
                rightMargin: 6
                model: section.shown
                ScrollBar.vertical: ScrollBar {}
                delegate: ListRow {
                    id: fileRow
                    required property var modelData
                    width: ListView.view.width - 12
                    onClicked: section.open(modelData.id, false)
                    // The drawn save dialog lets the pointer's hover through to the rows
                    // behind it; a row there neither lights up nor shows its tip.
                    hoverEnabled: !saveDialog.visible
                    ToolTip.visible: hovered
                    ToolTip.text: "Click to preview"
                    ToolTip.delay: 800
                    RowLayout {
                        width: parent.width
                        spacing: 12
                        FileSymbol {
                            objectName: "fileSymbol"
                            name: fileRow.modelData.symbol
                            size: 28
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 1
                            Text {
                                Layout.fillWidth: true
                                text: fileRow.modelData.filename
                                textFormat: Text.PlainText
                                font.pixelSize: 13
                                font.weight: Font.Medium
                                color: Theme.primary
                                elide: Text.ElideMiddle
                            }
                            Text {
                                Layout.fillWidth: true
                                text: fileRow.modelData.source
                                textFormat: Text.PlainText
                                font.pixelSize: 12
                                color: Theme.secondary
                                elide: Text.ElideRight
                            }
                        }
                        BusyIndicator {
                            objectName: "openingSpinner"
                            visible: section.opening === fileRow.modelData.id
                            running: visible
                            Layout.preferredWidth: 16
                            Layout.preferredHeight: 16
                        }
                        Text {
                            text: fileRow.modelData.size
                            textFormat: Text.PlainText
                            font.pixelSize: 12
                            color: Theme.withAlpha(Theme.primary, 0.45)
                        }
                        Text {
                            Layout.minimumWidth: 62
                            horizontalAlignment: Text.AlignRight
                            text: Dates.shortDate(fileRow.modelData.date, new Date())
                            textFormat: Text.PlainText
                            font.pixelSize: 12
                            color: Theme.secondary
                        }
                    }
                    TapHandler {
                        acceptedButtons: Qt.RightButton
                        onTapped: fileMenu.popup()
                    }
                    AppMenu {
                        id: fileMenu
                        PlainMenuItem { text: "Preview"; onTriggered: section.open(fileRow.modelData.id, false) }
                        PlainMenuItem { text: "Save As\u2026"; onTriggered: section.open(fileRow.modelData.id, true) }
                        MenuLine {}
                        PlainMenuItem { text: "Open the Email"; onTriggered: section.openEmail(fileRow.modelData.id) }
                    }
                }
            }
        }
    }
}
