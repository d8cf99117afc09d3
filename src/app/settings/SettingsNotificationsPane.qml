import QtQuick
import Tandor
import QtQuick.Layouts

// The switches for new-mail notifications and the notch panel. Switches below the first
// are dimmed while notifications are off and keep their values.
ColumnLayout {
    id: root
    property var appModel: null
    spacing: 18

    SettingsGroup {
        ToggleRow {
            objectName: "notifyEnabled"
            title: "Notify me about new mail"
            checked: Prefs.notifyEnabled
            onToggled: (on) => Prefs.notifyEnabled = on
        }
    }
    SettingsGroup {
        enabled: Prefs.notifyEnabled
        opacity: enabled ? 1 : 0.6
        footer: "New mail drops down from the top of your screen. Read it, reply, archive, or copy a sign-in code without leaving what you're doing. Mail shown this way does not also send a banner."
        ToggleRow {
            objectName: "notchEnabled"
            title: "Show new mail at the top of the screen"
            checked: Prefs.notchEnabled
            onToggled: (on) => Prefs.notchEnabled = on
        }
    }
    SettingsGroup {
        enabled: Prefs.notifyEnabled
        opacity: enabled ? 1 : 0.6
        footer: "Newsletters, receipts and automated notices still arrive under Other; they just do not interrupt you."
        ToggleRow {
            objectName: "notifyPeopleOnly"
            title: "Only for mail from people"
            divider: true
            checked: Prefs.notifyPeopleOnly
            onToggled: (on) => Prefs.notifyPeopleOnly = on
        }
        ToggleRow {
            objectName: "notifySound"
            title: "Play a sound"
            checked: Prefs.notifySound
            onToggled: (on) => Prefs.notifySound = on
        }
    }
    SettingsGroup {
        footer: "Banners, Do Not Disturb and the lock screen are controlled by your desktop."
        SettingsRow {
            title: "System notification settings"
            GlassButton {
                objectName: "openNotificationSettings"
                text: "Open…"
                onClicked: DesktopPlaces.openNotificationSettings()
            }
        }
    }
}
