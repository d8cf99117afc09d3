import QtQuick
import Tandor
import QtQuick.Layouts

// Theme, accent colour, translucency and how the message list is drawn; every control
// writes the preference at once.
ColumnLayout {
    id: root
    property var appModel: null
    spacing: 18

    SettingsGroup {
        title: "Theme"
        Row {
            Layout.margins: 14
            spacing: 12
            Repeater {
                model: ["system", "light", "dark"]
                delegate: Column {
                    id: tile
                    required property string modelData
                    readonly property bool selected: Prefs.theme === modelData
                    objectName: "theme-" + modelData
                    spacing: 7
                    ThemePreview {
                        theme: tile.modelData
                        Rectangle {
                            anchors.fill: parent
                            radius: 9
                            color: "transparent"
                            border.width: tile.selected ? 2.5 : 1
                            border.color: tile.selected ? Prefs.accentColor : Theme.hairline
                        }
                    }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: tile.modelData.charAt(0).toUpperCase() + tile.modelData.slice(1)
                        textFormat: Text.PlainText
                        font.pixelSize: 12
                        font.weight: tile.selected ? Font.DemiBold : Font.Normal
                        color: Theme.primary
                    }
                    TapHandler { onTapped: Prefs.theme = tile.modelData }
                }
            }
        }
    }

    SettingsGroup {
        title: "Accent color"
        Row {
            Layout.margins: 14
            spacing: 14
            Repeater {
                model: Prefs.accents
                delegate: Column {
                    id: swatch
                    required property var modelData
                    readonly property bool selected: Prefs.accentIndex === modelData.id
                    objectName: "accent-" + modelData.id
                    spacing: 5
                    Item {
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 36
                        height: 36
                        Rectangle {
                            anchors.fill: parent
                            radius: 18
                            color: "transparent"
                            border.width: 2
                            border.color: Theme.withAlpha(Theme.primary, swatch.selected ? 0.5 : 0)
                        }
                        Rectangle {
                            anchors.centerIn: parent
                            width: 28
                            height: 28
                            radius: 14
                            gradient: Gradient {
                                GradientStop { position: 0; color: Qt.lighter(swatch.modelData.color, 1.18) }
                                GradientStop { position: 1; color: swatch.modelData.color }
                            }
                            Icon {
                                anchors.centerIn: parent
                                name: "checkmark"
                                size: 12
                                lineWidth: 2.6
                                color: "white"
                                opacity: swatch.selected ? 1 : 0
                            }
                        }
                    }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: swatch.modelData.name
                        textFormat: Text.PlainText
                        font.pixelSize: 11
                        color: Theme.secondary
                    }
                    TapHandler { onTapped: Prefs.accentIndex = swatch.modelData.id }
                }
            }
        }
    }

    SettingsGroup {
        footer: "With translucency on, the window picks up a soft blur of whatever is behind it."
        ToggleRow {
            objectName: "translucent"
            title: "Translucent window"
            checked: Prefs.translucent
            onToggled: (on) => Prefs.translucent = on
        }
    }

    SettingsGroup {
        title: "Message list"
        ToggleRow {
            objectName: "compact"
            title: "Compact rows"
            divider: true
            checked: Prefs.compact
            onToggled: (on) => Prefs.compact = on
        }
        ToggleRow {
            objectName: "showAvatars"
            title: "Show sender pictures"
            divider: true
            checked: Prefs.showAvatars
            onToggled: (on) => Prefs.showAvatars = on
        }
        ToggleRow {
            objectName: "showSenderLogos"
            title: "Show company logos"
            detail: "Looks up a logo for the sender's website (e.g. example.com) from Google's and DuckDuckGo's icon services. Only the website name is sent, never an address or message."
            divider: true
            checked: Prefs.showSenderLogos
            onToggled: (on) => Prefs.showSenderLogos = on
        }
        ToggleRow {
            objectName: "showPreview"
            title: "Show a preview line"
            checked: Prefs.showPreview
            onToggled: (on) => Prefs.showPreview = on
        }
    }
}
