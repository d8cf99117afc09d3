import QtQuick
import Tandor
import QtQuick.Controls

// The main window. Its content is the root view; closing it keeps the app running when a
// later launch can bring it back, and otherwise asks the app to quit.
ApplicationWindow {
    id: window
    objectName: "main"
    title: "Tandor"
    width: 1360
    height: 840
    minimumWidth: 1040
    minimumHeight: 620
    visible: true

    // The root view of the window; set by the view that fills it.
    property alias rootView: root.sourceComponent
    property var composeWindows: ({})
    property var settingsWindow: null
    // Set once the window shows the mail and the reader's views are compiled: the reader
    // pane is then made ahead of the first conversation opened.
    property bool readerAhead: false

    menuBar: AppMenuBar {}
    background: WindowBackdrop {}
    ToolTipLook {}

    onClosing: (close) => {
        if (!Shell.canReopen) {
            close.accepted = false;
            Shell.requestQuit();
        }
    }

    // One compose window per draft id: asking again brings the open one forward.
    function openCompose(draftID, content) {
        let existing = composeWindows[draftID];
        if (!existing) {
            const component = Qt.createComponent("../composer/ComposeWindow.qml");
            existing = component.createObject(null, { draftID: draftID, content: content || null });
            existing.closing.connect(() => {
                delete composeWindows[draftID];
                // The draft is no longer held here: its card opens it in an editor again.
                if (Shell.model) Shell.model.composeWindowClosed(draftID);
                existing.destroy();
            });
            composeWindows[draftID] = existing;
        }
        existing.show();
        existing.raise();
        existing.requestActivate();
        return existing;
    }

    function openSettings(content) {
        if (!settingsWindow) settingsWindow = Qt.createComponent("../settings/SettingsWindow.qml").createObject(null, { content: content || null });
        settingsWindow.show();
        settingsWindow.raise();
        settingsWindow.requestActivate();
        return settingsWindow;
    }

    Loader {
        id: root
        anchors.fill: parent
        active: Shell.model !== null
        sourceComponent: RootView {
            appModel: Shell.model
            hostWindow: window
        }
    }

    Column {
        anchors.centerIn: parent
        spacing: 10
        visible: root.status !== Loader.Ready
        Icon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: "tray"
            size: 40
            color: Theme.withAlpha(Theme.primary, 0.3)
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Tandor"
            font.pixelSize: 22
            font.weight: Font.DemiBold
            color: Theme.primary
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Your mail appears here."
            font.pixelSize: 13
            color: Theme.secondary
        }
    }
}
