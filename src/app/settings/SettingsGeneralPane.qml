import QtQuick
import Tandor
import QtQuick.Layouts

// Application-wide settings: version and updates, launch at login, the default mail
// application, the undo window, the unread badge and the size of the local mail copy.
// The rows that act on the system mirror its state and read it afresh after each change.
ColumnLayout {
    id: root
    property var appModel: null
    property bool launchAtLogin: Prefs.launchAtLogin
    property string defaultApp: ""  // until the desktop has answered

    spacing: 18

    Connections {
        target: Prefs
        function onDefaultMailAppResult(ok) { Prefs.readDefaultMailApp(); }
        function onDefaultMailAppRead(name) { root.defaultApp = name; }
    }
    Component.onCompleted: Prefs.readDefaultMailApp()

    UpdaterSettings { id: updater }

    // With an updater: the version, its last check and the updater's own two switches.
    SettingsGroup {
        objectName: "updatesGroup"
        visible: updater.available
        title: "Updates"
        footer: "Updates are downloaded from Tandor and checked against its signature before they are installed."
        SettingsRow {
            objectName: "versionRow"
            title: "Version " + updater.versionText
            detail: updater.lastCheckedText
            divider: true
            GlassButton {
                objectName: "checkNow"
                text: "Check Now"
                enabled: updater.canCheck
                onClicked: updater.checkNow()
            }
        }
        ToggleRow {
            objectName: "checksAutomatically"
            title: "Check for updates automatically"
            divider: true
            checked: updater.checksAutomatically
            onToggled: (on) => updater.checksAutomatically = on
        }
        ToggleRow {
            objectName: "installsAutomatically"
            title: "Install updates automatically"
            detail: "New versions install the next time you quit."
            enabled: updater.checksAutomatically
            checked: updater.installsAutomatically
            onToggled: (on) => updater.installsAutomatically = on
        }
    }
    // Without one: the version alone.
    SettingsGroup {
        visible: !updater.available
        SettingsRow {
            objectName: "versionRow"
            title: "Version " + updater.versionText
            detail: "This build does not update itself."
        }
    }

    SettingsGroup {
        SettingsRow {
            title: "Launch at login"
            SmallSwitch {
                objectName: "launchAtLogin"
                checked: root.launchAtLogin
                onToggled: {
                    Prefs.launchAtLogin = checked;
                    // A refused change springs back to what the system reports.
                    root.launchAtLogin = Prefs.launchAtLogin;
                    checked = Qt.binding(() => root.launchAtLogin);
                }
            }
        }
    }

    SettingsGroup {
        footer: "Email links in your browser and other apps open a new message in the default mail app."
        SettingsRow {
            title: "Default mail app"
            detail: root.defaultApp === "" ? "" : "Currently " + root.defaultApp
            GlassButton {
                text: "Use Tandor"
                enabled: root.defaultApp !== "" && root.defaultApp !== "Tandor"
                onClicked: Prefs.makeDefaultMailApp()
            }
        }
    }

    SettingsGroup {
        footer: "How long Archive, Trash and Send can be taken back. Nothing reaches the mail server until this time has passed."
        SettingsRow {
            title: "Undo window"
            MenuPicker {
                objectName: "undoPicker"
                entries: [{ title: "Off", value: 0 }, { title: "5 seconds", value: 5 }, { title: "10 seconds", value: 10 },
                          { title: "20 seconds", value: 20 }, { title: "30 seconds", value: 30 }]
                current: Prefs.undoSeconds
                onPicked: (value) => Prefs.undoSeconds = value
            }
        }
    }

    SettingsGroup {
        ToggleRow {
            objectName: "dockBadge"
            title: "Show unread count on the app icon"
            checked: Prefs.dockBadge
            onToggled: (on) => {
                Prefs.dockBadge = on;
                SettingsCatalog.reloadModel(root.appModel);
            }
        }
    }

    SettingsGroup {
        footer: "Downloaded mail lives in this folder so it opens instantly and works offline. It is a copy; your mail stays on its server."
        SettingsRow {
            title: "Mail kept on this computer"
            detail: folderSize.text
            GlassButton {
                text: "Show in Files"
                onClicked: folderSize.reveal()
            }
        }
    }

    MailFolderSize {
        id: folderSize
        appModel: root.appModel
    }
}
