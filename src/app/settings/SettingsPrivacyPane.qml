import QtQuick
import Tandor
import QtQuick.Layouts

// Remote images, and the guarantees that hold whatever the settings.
ColumnLayout {
    id: root
    property var appModel: null
    property var guarantees: [
        { title: "Tracking pixels are removed", detail: "One-pixel and hidden images are stripped before a message is shown." },
        { title: "Scripts in mail never run", detail: "JavaScript is switched off for message content." },
        { title: "Messages cannot redirect the reader", detail: "Links open in your browser; a message can never load another page in its place." },
        { title: "Passwords stay in your keyring", detail: "They are never written to Tandor's own files." },
        { title: "There is no Tandor server", detail: "This computer talks straight to your mail provider." }]
    spacing: 18

    SettingsGroup {
        footer: "Tracking images are always removed, and each message shows which ones. Ordinary pictures load unless this is on; a few senders can still tell a message was opened from the pictures themselves, and this stops that too."
        ToggleRow {
            objectName: "blockRemoteImages"
            title: "Block all remote images until I ask"
            checked: Prefs.blockRemoteImages
            onToggled: (on) => Prefs.blockRemoteImages = on
        }
    }
    SettingsGroup {
        title: "Always on"
        Repeater {
            model: root.guarantees
            delegate: SettingsRow {
                required property var modelData
                required property int index
                title: modelData.title
                detail: modelData.detail
                divider: index < root.guarantees.length - 1
                Glyph { name: "checkmark.circle.fill"; size: 16; color: "#34c759" }
            }
        }
    }
}
