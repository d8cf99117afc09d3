import QtQuick
import Tandor
import QtQuick.Controls
import QtQuick.Layouts

// One account in the Accounts pane: badge, address and live status, sign in again after a
// refused sign-in (in the browser, or with a new password), remove; and the label, sender
// name and signature. Label and name are saved on Return and when the card goes; the
// signature on every keystroke.
SettingsGroup {
    id: root
    property var account
    property var appModel: null
    property var paneModel: null
    signal remove()
    // The account signs in with a password the user is to give.
    signal signInWithPassword()

    // The account's current state as the app model reports it, re-read on every change.
    readonly property var syncState: appModel && appModel.syncStates ? appModel.syncStates[account.id] : undefined
    readonly property var status: paneModel ? paneModel.statusOf(syncState) : { text: "Connected", color: "green" }
    readonly property color statusColor: ({ green: "#34c759", orange: "#ff9500", red: "#ff3b30" })[status.color]
                                         || Theme.secondary
    readonly property var signingInAgain: appModel ? appModel.signingInAgain : []
    readonly property bool waiting: signingInAgain.indexOf(account.id) >= 0
    readonly property var providerTitles: ({ gmail: "Gmail", icloud: "iCloud", outlook: "Outlook", yahoo: "Yahoo",
                                             aol: "AOL", fastmail: "Fastmail", zoho: "Zoho", other: "Other" })

    // What the fields showed when the card was made, or when they were last saved: only
    // what the user changed from it is stored. A card that goes because the account list
    // was read again (after any rename) so never writes its old values back.
    property string shownLabel
    property string shownName
    Component.onCompleted: {
        shownLabel = labelField.text;
        shownName = nameField.text;
    }

    function save() {
        if (paneModel) paneModel.saveCard(account.id, shownLabel, shownName, labelField.text, nameField.text);
        shownLabel = labelField.text;
        shownName = nameField.text;
    }
    Component.onDestruction: save()
    // The app ends without taking its windows apart: what was typed is stored first.
    Connections {
        target: Qt.application
        function onAboutToQuit() {
            root.save();
            if (root.paneModel && root.paneModel.finishWrites) root.paneModel.finishWrites();
        }
    }

    RowLayout {
        Layout.fillWidth: true
        Layout.margins: 14
        spacing: 11
        AccountBadge {
            label: root.account.label
            email: root.account.email
            colorIndex: root.account.colorIndex
            size: 30
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Text {
                Layout.fillWidth: true
                text: root.account.email
                textFormat: Text.PlainText
                font.pixelSize: 14
                font.weight: Font.DemiBold
                color: Theme.primary
                elide: Text.ElideRight
            }
            RowLayout {
                spacing: 5
                Rectangle { implicitWidth: 6; implicitHeight: 6; radius: 3; color: root.statusColor }
                Text {
                    Layout.fillWidth: true
                    objectName: "status"
                    text: (root.providerTitles[root.account.provider] || "Other") + " · " + root.status.text
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    color: Theme.secondary
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
            }
        }
        GlassButton {
            // For an account whose sign-in was refused: a browser sign-in, or a new password.
            readonly property bool withPassword: root.account.auth === "password"
            objectName: "signInAgain"
            visible: root.account.auth !== undefined && root.status.color === "red" && !!root.appModel
            text: root.waiting ? "Waiting for browser…" : "Sign In Again"
            enabled: !root.waiting
            onClicked: withPassword ? root.signInWithPassword() : root.appModel.signInAgain(root.account.id)
        }
        GlassButton {
            objectName: "remove"
            text: "Remove"
            contentItem: Text {
                text: "Remove"
                font.pixelSize: 13
                color: "#ff3b30"
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            onClicked: root.remove()
        }
    }
    Rectangle {
        Layout.fillWidth: true
        Layout.leftMargin: 14
        implicitHeight: 1
        color: Theme.hairline
    }
    SettingsRow {
        title: "Label"
        detail: "Shown in tabs and lists instead of the address."
        divider: true
        TextField {
            id: labelField
            objectName: "label"
            width: 220
            placeholderText: "e.g. Work"
            text: root.account.label || ""
            onAccepted: root.save()
        }
    }
    SettingsRow {
        title: "Your name"
        detail: "What recipients see as the sender."
        divider: true
        TextField {
            id: nameField
            objectName: "name"
            width: 220
            text: root.account.displayName
            onAccepted: root.save()
        }
    }
    SettingsRow {
        title: "Signature"
        detail: "Added to new messages and replies from this account."
        Rectangle {
            width: 260
            height: 62
            radius: 7
            color: Theme.withAlpha(Theme.primary, 0.06)
            ScrollView {
                anchors.fill: parent
                anchors.margins: 5
                TextArea {
                    objectName: "signature"
                    text: Prefs.signature(root.account.id)
                    textFormat: TextEdit.PlainText
                    font.pixelSize: 12
                    color: Theme.primary
                    wrapMode: TextEdit.Wrap
                    background: null
                    padding: 0
                    onTextChanged: if (text !== Prefs.signature(root.account.id)) Prefs.setSignature(text, root.account.id)
                }
            }
        }
    }
}
