import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Qt.labs.folderlistmodel
import Tandor

// The app's own chooser of files to attach, for a desktop that offers none: Qt Quick's
// drawn file dialog chooses one file at a time. Click chooses a file, Ctrl+click adds or
// removes one, Shift+click chooses a run; the arrow keys move (with Shift, extend), Ctrl+A
// chooses every file, Return attaches, Backspace goes up a folder, a double click opens a
// folder or attaches the file.
AppDialog {
    id: root
    objectName: "attachChooser"
    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    width: Math.min(600, parent ? parent.width - 40 : 600)
    height: Math.min(460, parent ? parent.height - 40 : 460)
    title: "Attach files"

    // The files chosen when the user attaches, in list order.
    signal chosen(var files)
    // The folder listed (the listing tells its own folder only once it has read it).
    property url shownFolder

    function openIn(folder) {
        root.shownFolder = folder;
        listing.folder = folder;
        picked.clear();
        open();
    }
    function showFolder(folder) {
        root.shownFolder = folder;
        listing.folder = folder;
        picked.clear();
        rows.positionViewAtBeginning();
    }
    function goUp() {
        if (String(listing.parentFolder) !== "") showFolder(listing.parentFolder);
    }
    // The chosen rows that are files, as URLs.
    function chosenFiles() {
        const files = [];
        for (const row of picked.rows)
            if (row < listing.count && !listing.get(row, "fileIsDir")) files.push(listing.get(row, "fileUrl"));
        return files;
    }
    function attach() {
        const files = chosenFiles();
        if (files.length === 0) return;
        root.chosen(files);
        root.close();
    }
    // A double click or Return on one row: a folder opens, a file is attached.
    function activate(row) {
        if (row < 0 || row >= listing.count) return;
        if (listing.get(row, "fileIsDir")) showFolder(listing.get(row, "fileUrl"));
        else attach();
    }

    onOpened: rows.forceActiveFocus()

    FolderListModel {
        id: listing
        showDirsFirst: true
        showHidden: false
        showDotAndDotDot: false
        sortCaseSensitive: false
    }
    RowSelection { id: picked }

    contentItem: ColumnLayout {
        objectName: "attachChooserContent"
        spacing: 8

        Item {
            Layout.fillWidth: true
            implicitHeight: 26
            SymbolButton {
                id: upButton
                objectName: "attachChooserUp"
                anchors.verticalCenter: parent.verticalCenter
                iconName: "chevron.left"
                help: "Enclosing folder (Backspace)"
                size: 26
                enabled: root.shownFolder.toString() !== "file:///"
                onClicked: root.goUp()
            }
            Text {
                objectName: "attachChooserPath"
                anchors.left: upButton.right
                anchors.leftMargin: 6
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: Reader.withoutDirectionControls(decodeURIComponent(root.shownFolder.toString().replace(/^file:\/\//, "")))
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
                font.pixelSize: 12
                color: Theme.secondary
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            radius: 6
            color: Theme.card
            border.width: 1
            border.color: Theme.hairline
            clip: true

            ListView {
                id: rows
                objectName: "attachChooserList"
                anchors.fill: parent
                anchors.margins: 1
                model: listing
                boundsBehavior: Flickable.StopAtBounds
                keyNavigationEnabled: false
                ScrollBar.vertical: ScrollBar {}

                Keys.onPressed: (event) => {
                    const count = listing.count;
                    const at = picked.current;
                    if (event.key === Qt.Key_Down || event.key === Qt.Key_Up) {
                        if (count === 0) return;
                        const next = at < 0 ? 0 : Math.max(0, Math.min(count - 1, at + (event.key === Qt.Key_Down ? 1 : -1)));
                        picked.moveTo(next, event.modifiers);
                        rows.positionViewAtIndex(next, ListView.Contain);
                    } else if (event.key === Qt.Key_A && (event.modifiers & Qt.ControlModifier)) {
                        picked.selectAll(count);
                    } else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                        if (picked.rows.length === 1) root.activate(picked.rows[0]);
                        else root.attach();
                    } else if (event.key === Qt.Key_Backspace) {
                        root.goUp();
                    } else {
                        return;
                    }
                    event.accepted = true;
                }

                delegate: Rectangle {
                    id: row
                    objectName: "attachChooserRow"
                    required property int index
                    required property string fileName
                    required property bool fileIsDir
                    readonly property bool chosen: picked.rows.indexOf(index) >= 0

                    width: ListView.view.width
                    height: 30
                    color: chosen ? Theme.withAlpha(Theme.accent, 0.18) : "transparent"

                    RowLayout {
                        anchors.fill: parent
                        anchors.leftMargin: 10
                        anchors.rightMargin: 12
                        spacing: 8
                        FileSymbol {
                            name: row.fileIsDir ? "folder" : "doc"
                            size: 16
                            color: row.fileIsDir ? Theme.accent : Theme.secondary
                        }
                        Text {
                            Layout.fillWidth: true
                            // As the file's chip will show it once attached.
                            text: Reader.attachmentName(row.fileName)
                            textFormat: Text.PlainText
                            elide: Text.ElideMiddle
                            font.pixelSize: 13
                            color: Theme.primary
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: (mouse) => {
                            rows.forceActiveFocus();
                            picked.click(row.index, mouse.modifiers);
                        }
                        onDoubleClicked: (mouse) => {
                            if (mouse.modifiers === Qt.NoModifier) root.activate(row.index);
                        }
                    }
                }
            }
            Text {
                anchors.centerIn: parent
                visible: listing.status === FolderListModel.Ready && listing.count === 0
                text: "This folder is empty"
                font.pixelSize: 12
                color: Theme.secondary
            }
        }
        Text {
            Layout.fillWidth: true
            text: "Ctrl+click adds a file, Shift+click a run of files."
            textFormat: Text.PlainText
            font.pixelSize: 11
            color: Theme.secondary
        }
    }

    footer: Item {
        implicitWidth: buttons.implicitWidth + 32
        implicitHeight: buttons.implicitHeight + 24
        RowLayout {
            id: buttons
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            anchors.topMargin: 8
            anchors.bottomMargin: 16
            spacing: 8
            Item { Layout.fillWidth: true }
            GlassButton {
                objectName: "attachChooserCancel"
                text: "Cancel"
                onClicked: root.reject()
            }
            GlassButton {
                objectName: "attachChooserAttach"
                text: "Attach"
                prominent: true
                enabled: root.chosenFiles().length > 0
                onClicked: root.attach()
            }
        }
    }
}
