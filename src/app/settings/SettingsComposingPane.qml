import QtQuick
import Tandor
import QtQuick.Layouts

// The account new messages come from, quoting, the compose window, and a way to the
// signatures under Accounts.
ColumnLayout {
    id: root
    property var appModel: null
    spacing: 18

    readonly property var senderEntries: {
        const list = [{ title: "First account", value: "" }];
        for (const a of (appModel ? appModel.accounts : [])) list.push({ title: a.title, value: a.id });
        return list;
    }

    SettingsGroup {
        footer: "Used for new messages when the window shows all accounts. Replies always go from the account that received the mail."
        SettingsRow {
            title: "Send new messages from"
            MenuPicker {
                objectName: "defaultAccount"
                entries: root.senderEntries
                current: Prefs.defaultAccountID
                onPicked: (value) => Prefs.defaultAccountID = value
            }
        }
    }
    SettingsGroup {
        ToggleRow {
            objectName: "quoteOnReply"
            title: "Quote the original message when replying"
            divider: true
            checked: Prefs.quoteOnReply
            onToggled: (on) => Prefs.quoteOnReply = on
        }
        ToggleRow {
            objectName: "composeInWindow"
            title: "Open new messages in a separate window"
            detail: "When off, new messages and replies open in the reading pane."
            checked: Prefs.composeInWindow
            onToggled: (on) => Prefs.composeInWindow = on
        }
    }
    SettingsGroup {
        footer: "Signatures are set per account under Accounts. The time you have to undo a send is under General."
        SettingsRow {
            title: "Signatures and undo send"
            GlassButton {
                objectName: "openAccounts"
                text: "Open Accounts"
                onClicked: SettingsCatalog.stored = "accounts"
            }
        }
    }
}
