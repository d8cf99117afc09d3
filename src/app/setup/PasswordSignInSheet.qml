import QtQuick
import Tandor
import QtQuick.Controls
import QtQuick.Layouts

// Signing a password account in again once its server refused the saved password (it was
// changed, or an app password was revoked): the current password, with the provider's
// app-password guide where it needs one. It is checked against the server as when the
// account was added, kept, and the account syncs again with everything it had.
AppDialog {
    id: root
    property var appModel: null
    property var account: null
    readonly property bool needsAppPassword: signIn.choice.appPasswordURL !== ""

    width: 460
    modal: true
    closePolicy: Popup.CloseOnEscape
    title: account ? "Sign in to " + account.email + " again" : ""
    onOpened: entry.input.forceActiveFocus()

    PasswordSignInAgain {
        id: signIn
        appModel: root.appModel
        accountID: root.account ? root.account.id : ""
        onSignedIn: root.close()
    }

    contentItem: ColumnLayout {
        objectName: "passwordSheet"
        spacing: 14
        Text {
            Layout.fillWidth: true
            text: "The server no longer accepts the saved password. Enter the current one; everything else about the account stays as it is."
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 13
            color: Theme.primary
        }
        AppPasswordGuide {
            visible: root.needsAppPassword
            Layout.fillWidth: true
            provider: signIn.choice.label
            url: signIn.choice.appPasswordURL
            steps: signIn.choice.steps
            onOpenPage: (url) => signIn.openPage(url)
        }
        SetupPasswordField {
            id: entry
            title: root.needsAppPassword ? "App password" : "Password"
            form: signIn
        }
        ErrorBanner { objectName: "signInError"; setup: signIn }
    }

    footer: RowLayout {
        spacing: 8
        Row {
            Layout.leftMargin: 16
            Layout.bottomMargin: 12
            visible: signIn.working
            spacing: 6
            BusyIndicator {
                anchors.verticalCenter: parent.verticalCenter
                width: 16
                height: 16
                running: parent.visible
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: signIn.progress
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: Theme.secondary
            }
        }
        Item { Layout.fillWidth: true }
        GlassButton {
            Layout.bottomMargin: 12
            text: "Cancel"
            onClicked: root.close()
        }
        GlassButton {
            objectName: "signInWithPassword"
            Layout.rightMargin: 12
            Layout.bottomMargin: 12
            prominent: true
            text: "Sign In"
            enabled: signIn.canSignIn
            onClicked: signIn.signIn()
        }
    }
}
