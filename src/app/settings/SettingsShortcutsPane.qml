import QtQuick
import Tandor
import QtQuick.Layouts

// The keyboard shortcuts, read-only, from the same table as the shortcuts sheet.
ColumnLayout {
    id: root
    property var appModel: null
    spacing: 18

    Repeater {
        model: Shortcuts.groups
        delegate: SettingsGroup {
            id: group
            required property var modelData
            title: modelData.title
            Repeater {
                model: group.modelData.rows
                delegate: SettingsRow {
                    required property var modelData
                    required property int index
                    title: modelData.action
                    divider: index < group.modelData.rows.length - 1
                    KeyCap { key: modelData.keys }
                }
            }
        }
    }
}
