import QtQuick
import Tandor
import QtQuick.Layouts

// The inbox split, date groups and swipe gestures with their actions.
ColumnLayout {
    id: root
    property var appModel: null
    spacing: 18

    readonly property var swipeEntries: [
        { title: "Nothing", value: "none" }, { title: "Archive", value: "archive" }, { title: "Delete", value: "trash" },
        { title: "Read / Unread", value: "read" }, { title: "Star", value: "star" }, { title: "Snooze", value: "snooze" },
        { title: "Spam", value: "spam" }]

    SettingsGroup {
        footer: "Off shows every conversation in one list. On separates mail written to you by people (Important) from newsletters, receipts and notices (Other)."
        ToggleRow {
            objectName: "splitInbox"
            title: "Split the inbox into Important and Other"
            checked: Prefs.splitInbox
            onToggled: (on) => {
                Prefs.splitInbox = on;
                SettingsCatalog.reloadModel(root.appModel);  // the list and its tabs follow at once
            }
        }
    }
    SettingsGroup {
        ToggleRow {
            objectName: "groupByDate"
            title: "Group conversations by date"
            detail: "Today, Yesterday, This Week, and so on."
            checked: Prefs.groupByDate
            onToggled: (on) => Prefs.groupByDate = on
        }
    }
    SettingsGroup {
        title: "Swipe gestures"
        footer: "Swipe a conversation sideways with two fingers on the trackpad to show its actions. Swipe all the way to do the first action at once."
        ToggleRow {
            objectName: "swipeEnabled"
            title: "Swipe to act on conversations"
            divider: true
            checked: Prefs.swipeEnabled
            onToggled: (on) => Prefs.swipeEnabled = on
        }
        SettingsRow {
            title: "Swipe right"
            detail: "First action, then second"
            divider: true
            MenuPicker {
                objectName: "swipeRightPrimary"
                entries: root.swipeEntries
                current: Prefs.swipeRightPrimary
                onPicked: (value) => Prefs.swipeRightPrimary = value
            }
            MenuPicker {
                objectName: "swipeRightSecondary"
                entries: root.swipeEntries
                current: Prefs.swipeRightSecondary
                onPicked: (value) => Prefs.swipeRightSecondary = value
            }
        }
        SettingsRow {
            objectName: "swipeLeftRow"
            title: "Swipe left"
            detail: "First action, then second"
            enabled: Prefs.swipeEnabled
            MenuPicker {
                objectName: "swipeLeftPrimary"
                entries: root.swipeEntries
                current: Prefs.swipeLeftPrimary
                onPicked: (value) => Prefs.swipeLeftPrimary = value
            }
            MenuPicker {
                objectName: "swipeLeftSecondary"
                entries: root.swipeEntries
                current: Prefs.swipeLeftSecondary
                onPicked: (value) => Prefs.swipeLeftSecondary = value
            }
        }
    }
}
