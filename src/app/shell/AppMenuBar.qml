import QtQuick
import Tandor
import QtQuick.Controls

// The menu commands of the main window. Each calls one operation of the app model; until
// the model exists they do nothing.
MenuBar {
    id: bar
    padding: 4
    leftPadding: 6

    background: Rectangle {
        implicitHeight: 32
        color: Theme.windowColor
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 1
            color: Theme.hairline
        }
    }

    // Tinted while its menu is open or under the pointer. The bar keeps its current item
    // after the menu closes, so `highlighted` alone would leave a closed menu looking open.
    delegate: MenuBarItem {
        id: barItem
        leftPadding: 10
        rightPadding: 10
        topPadding: 4
        bottomPadding: 4
        font.pixelSize: 13
        contentItem: Text {
            text: barItem.text
            textFormat: Text.PlainText
            font: barItem.font
            color: Theme.primary
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            implicitHeight: 24
            radius: 5
            color: barItem.menu && barItem.menu.visible ? Theme.withAlpha(Theme.primary, 0.12)
                 : barItem.hovered ? Theme.withAlpha(Theme.primary, 0.06) : "transparent"
        }

        // A menu closed by a key (Escape, or Return on an item) while the pointer rests on
        // its title leaves the bar thinking it open: the next click on that title would
        // only "close" it, and the next title hovered would open by itself. The bar is told
        // the menu closed, as a click on the title tells it; a click on the title closes
        // the menu itself, so a close while the title is being clicked is left alone.
        property bool clicking: false
        onPressed: clicking = true
        onReleased: Qt.callLater(() => { barItem.clicking = false; })
        onCanceled: clicking = false
        Connections {
            target: barItem.menu
            function onClosed() {
                if (barItem.hovered && !barItem.clicking) barItem.triggered();
            }
        }
    }

    function call(method, args) {
        const model = Shell.model;
        if (model && typeof model[method] === "function") model[method].apply(model, args || []);
    }
    // A new message, in the main window when it is written there.
    function newThread() {
        bar.call("composeNew");
        if (!Prefs.composeInWindow && bar.Window.window) {
            bar.Window.window.raise();
            bar.Window.window.requestActivate();
        }
    }
    function assign(property, value) {
        const model = Shell.model;
        if (model && property in model && model[property] !== value) model[property] = value;
    }

    AppMenu {
        title: "File"
        Action { id: newThread; text: "New Thread"; property var keys: "Ctrl+N"; onTriggered: bar.newThread() }
        MenuLine {}
        Action { id: settings; text: "Settings\u2026"; property var keys: "Ctrl+,"; onTriggered: bar.call("openSettings") }
        MenuLine {}
        Action { id: quit; text: "Quit Tandor"; property var keys: "Ctrl+Q"; onTriggered: Shell.requestQuit() }
    }
    // The File menu's keys work in every window of the app (compose and settings windows
    // too); the menu shows them. The other menus act on the main window's mail and keep
    // their keys to it.
    Shortcut { sequence: newThread.keys; context: Qt.ApplicationShortcut; onActivated: newThread.trigger() }
    Shortcut { sequence: settings.keys; context: Qt.ApplicationShortcut; onActivated: settings.trigger() }
    Shortcut { sequence: quit.keys; context: Qt.ApplicationShortcut; onActivated: quit.trigger() }
    AppMenu {
        title: "View"
        Action { text: "Command Palette"; shortcut: "Ctrl+K"; onTriggered: bar.assign("palette", "commands") }
        Action { text: "Ask Tandor AI"; shortcut: "Ctrl+J"; onTriggered: bar.call("showAssistant") }
        Action { text: "Show or Hide Sidebar"; shortcut: "Ctrl+Alt+S"; onTriggered: Prefs.sidebarVisible = !Prefs.sidebarVisible }
        Action { text: "Check for Mail"; shortcut: "Ctrl+Shift+R"; onTriggered: bar.call("refresh") }
    }
    AppMenu {
        title: "Message"
        Action { text: "Reply"; shortcut: "Ctrl+R"; onTriggered: bar.call("replyTo", ["reply"]) }
        Action { text: "Reply All"; shortcut: "Ctrl+Alt+R"; onTriggered: bar.call("replyTo", ["replyAll"]) }
        Action { text: "Forward"; shortcut: "Ctrl+Shift+F"; onTriggered: bar.call("replyTo", ["forward"]) }
        MenuLine {}
        Action { text: "Archive"; shortcut: "Ctrl+Alt+E"; onTriggered: bar.call("archiveSelected") }
        Action { text: "Move to Trash"; shortcut: "Ctrl+Backspace"; onTriggered: bar.call("trashSelected") }
        Action { text: "Mark as Read or Unread"; shortcut: "Ctrl+Shift+U"; onTriggered: bar.call("toggleReadSelected") }
        Action { text: "Star"; shortcut: "Ctrl+Shift+L"; onTriggered: bar.call("toggleStarSelected") }
        MenuLine {}
        Action { text: "Summarize Conversation"; shortcut: "Ctrl+Shift+S"; onTriggered: bar.call("summarizeSelected") }
        Action { text: "Triage Inbox Now"; onTriggered: bar.call("runTriageIfNeeded", [true]) }
    }
    AppMenu {
        id: help
        title: "Help"
        Action { text: "Keyboard Shortcuts"; onTriggered: bar.assign("showingShortcuts", true) }
        Action { text: "Welcome Guide"; onTriggered: bar.assign("showingOnboarding", true) }

        // Present only while there is an updater; disabled while it cannot check.
        Component.onCompleted: if (Updates.available) help.addAction(updateAction)
    }

    Action {
        id: updateAction
        text: "Check for Updates…"
        enabled: Updates.canCheck
        onTriggered: Updates.checkForUpdates()
    }
}
