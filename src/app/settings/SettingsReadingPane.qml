import QtQuick
import Tandor
import QtQuick.Layouts

// When a conversation counts as read, and whether every message of it opens.
ColumnLayout {
    id: root
    property var appModel: null
    spacing: 18

    SettingsGroup {
        footer: "\u201CAfter a moment\u201D lets you skim past conversations with J and K without marking them read."
        SettingsRow {
            title: "Mark as read"
            MenuPicker {
                objectName: "markRead"
                entries: [{ title: "As soon as I open it", value: "immediately" },
                          { title: "After a moment", value: "afterPause" },
                          { title: "Only when I mark it", value: "manually" }]
                current: Prefs.markRead
                onPicked: (value) => Prefs.markRead = value
            }
        }
    }
    SettingsGroup {
        footer: "When off, only unread messages and the newest one open; earlier ones stay folded until you click them."
        ToggleRow {
            objectName: "expandAll"
            title: "Open every message in a conversation"
            checked: Prefs.expandAll
            onToggled: (on) => Prefs.expandAll = on
        }
    }
}
