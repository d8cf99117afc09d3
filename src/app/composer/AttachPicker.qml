import QtQuick
import QtQuick.Dialogs
import Tandor

// The choosers of files to attach: the desktop's own, or the app's where the desktop offers
// none. A composer makes them the first time the user attaches: their module and the folder
// listing the app's chooser keeps would otherwise cost every editor's making, most of which
// never attach anything.
Item {
    id: root
    required property ComposerState composer

    // Shows a chooser; one that cannot be shown counts as cancelled, so the next click
    // tries again.
    function choose() {
        chooser.open();
        if (!chooser.visible) {
            root.composer.importing = false;
        } else if (Theme.fileDialogDrawn(root)) {
            ownChooser.openIn(root.composer.attachFolder);
            chooser.close();
        }
    }

    FileDialog {
        id: chooser
        title: "Attach files"
        fileMode: FileDialog.OpenFiles
        currentFolder: root.composer.attachFolder
        onAccepted: {
            root.composer.attachAll(chooser.selectedFiles);
            root.composer.importing = false;
        }
        onRejected: if (!ownChooser.visible) root.composer.importing = false
    }
    // Where the desktop has no file chooser of its own, the drawn dialog chooses one file
    // at a time: the app's own chooser takes its place.
    AttachChooser {
        id: ownChooser
        onChosen: (files) => root.composer.attachAll(files)
        onClosed: root.composer.importing = false
    }
}
