import QtQuick
import Tandor
import QtQuick.Controls
import QtQuick.Layouts

// One card per account with its status, label, sender name and signature; adding an
// account; signing one in again with a new password; removing one after a confirmation;
// and, when this build lacks its own browser sign-in registrations, the user's own client
// ids.
ColumnLayout {
    id: root
    property var appModel: null
    property var removing: null  // the account awaiting confirmation
    onRemovingChanged: removing !== null ? confirm.open() : confirm.close()
    property var signingIn: null  // the password account being given its new password
    onSigningInChanged: signingIn !== null ? passwordSheet.open() : passwordSheet.close()

    readonly property var accounts: appModel ? appModel.accounts : []
    spacing: 18

    AccountsPaneModel {
        id: pane
        appModel: root.appModel
        // The saved clients fill the fields as soon as the store can be read.
        onAppModelChanged: if (needsClients) loadClients()
        Component.onCompleted: if (needsClients && appModel) loadClients()
    }

    SettingsGroup {
        visible: root.accounts.length === 0
        SettingsRow {
            objectName: "noAccounts"
            title: "No accounts yet"
            detail: "Add one to start reading mail."
        }
    }

    Repeater {
        model: root.accounts
        delegate: AccountCard {
            required property var modelData
            objectName: "accountCard-" + modelData.id
            account: modelData
            appModel: root.appModel
            paneModel: pane
            onRemove: root.removing = modelData
            onSignInWithPassword: root.signingIn = modelData
        }
    }

    GlassButton {
        objectName: "addAccount"
        text: "+  Add Account…"
        onClicked: {
            if (root.appModel) root.appModel.showingAccountSetup = true;
            Shell.reopenRequested();  // brings the main window forward for the sheet
        }
    }

    SettingsGroup {
        visible: pane.needsClients
        title: "Browser sign-in"
        footer: pane.clientsFooter
        SettingsRow {
            title: "Google client ID"
            divider: true
            TextField {
                objectName: "googleClientID"
                width: 300
                text: pane.googleClientID
                onTextEdited: pane.googleClientID = text
            }
        }
        SettingsRow {
            title: "Google client secret"
            divider: true
            TextField {
                objectName: "googleClientSecret"
                width: 300
                echoMode: TextInput.Password
                text: pane.googleClientSecret
                onTextEdited: pane.googleClientSecret = text
            }
        }
        SettingsRow {
            title: "Microsoft client ID"
            divider: true
            TextField {
                objectName: "microsoftClientID"
                width: 300
                text: pane.microsoftClientID
                onTextEdited: pane.microsoftClientID = text
            }
        }
        SettingsRow {
            title: pane.savedClients ? "Saved" : ""
            GlassButton {
                objectName: "saveClients"
                text: "Save"
                enabled: pane.clientsLoaded
                onClicked: pane.saveClients()
            }
        }
    }

    PasswordSignInSheet {
        id: passwordSheet
        parent: Overlay.overlay
        anchors.centerIn: parent
        appModel: root.appModel
        account: root.signingIn
        onClosed: root.signingIn = null
    }

    AppDialog {
        id: confirm
        objectName: "removeDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        title: root.removing ? "Remove " + root.removing.email + "?" : ""
        onClosed: root.removing = null
        contentItem: Text {
            width: 340
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            objectName: "removeText"
            // Read when the question opens: what the account holds that the user wrote.
            readonly property string note: root.removing ? pane.removalNote(root.removing.id) : ""
            text: "This removes the account and its downloaded mail from this computer. Nothing is deleted from the mail server."
                  + (note.length > 0 ? "\n\n" + note : "")
            font.pixelSize: 13
            color: Theme.primary
        }
        footer: RowLayout {
            spacing: 8
            Item { Layout.fillWidth: true }
            GlassButton {
                text: "Cancel"
                onClicked: confirm.close()
            }
            GlassButton {
                objectName: "confirmRemove"
                text: "Remove Account"
                destructive: true
                Layout.rightMargin: 12
                Layout.bottomMargin: 12
                onClicked: {
                    if (root.removing) pane.remove(root.removing.id);
                    confirm.close();
                }
            }
        }
    }
}
