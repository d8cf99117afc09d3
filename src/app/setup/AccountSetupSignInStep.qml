import QtQuick
import Tandor
import QtQuick.Controls
import QtQuick.Layouts

// The sign-in step of the add-account sheet: what the lookup found, the browser sign-in or
// the password (with the app-password guide where the provider needs one), and the server
// settings to correct.
ColumnLayout {
    id: root
    property var setup
    readonly property alias errorBanner: errorBanner
    readonly property var mapped: setup.choiceInfo(setup.mappedChoice)
    readonly property bool needsAppPassword: mapped.appPasswordURL !== ""
    spacing: 16

    Component.onCompleted: if (!setup.useOAuth) passwordEntry.input.forceActiveFocus()

    RowLayout {
        Layout.fillWidth: true
        spacing: 10
        ProviderBadge { option: root.setup.mappedChoice; size: 34 }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 1
            Text { text: root.setup.email; textFormat: Text.PlainText; font.pixelSize: 15; font.weight: Font.DemiBold; color: Theme.primary }
            Text {
                objectName: "serverStatus"
                text: root.setup.imapHost !== "" ? "Found " + root.setup.imapHost : "Server not found yet"
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: root.setup.imapHost !== "" ? Theme.secondary : "#ff9500"
            }
        }
    }

    // Browser sign-in or app password, where the provider offers a choice.
    Rectangle {
        visible: root.setup.oauthKind !== ""
        implicitWidth: segments.implicitWidth + 4
        implicitHeight: 28
        radius: 7
        color: Theme.withAlpha(Theme.primary, 0.06)
        Row {
            id: segments
            x: 2
            y: 2
            spacing: 2
            Repeater {
                model: root.setup.oauthKind === "oauthGoogle"
                       ? [{ title: "Sign in with Google", value: true }, { title: "Use an app password", value: false }]
                       : [{ title: "Sign in with Microsoft", value: true }]
                delegate: Rectangle {
                    required property var modelData
                    readonly property bool on: root.setup.useOAuth === modelData.value
                    width: label.implicitWidth + 24
                    height: 24
                    radius: 5
                    color: on ? Theme.card : "transparent"
                    border.width: on ? 1 : 0
                    border.color: Theme.hairline
                    Text {
                        id: label
                        anchors.centerIn: parent
                        text: modelData.title
                        textFormat: Text.PlainText
                        font.pixelSize: 12
                        font.weight: parent.on ? Font.DemiBold : Font.Normal
                        color: Theme.primary
                    }
                    TapHandler { onTapped: root.setup.useOAuth = modelData.value }
                }
            }
        }
    }

    InfoCard {
        visible: root.setup.useOAuth && root.setup.oauthConfigured
        Layout.fillWidth: true
        icon: "safari"
        title: "Your browser will open"
        text: "Sign in there and allow mail access. Tandor receives a token for your mail only and never sees your password."
    }
    InfoCard {
        objectName: "noClientNotice"
        visible: root.setup.useOAuth && !root.setup.oauthConfigured
        Layout.fillWidth: true
        icon: "exclamationmark.triangle.fill"
        tint: "#ff9500"
        title: "Browser sign-in isn't set up in this copy of Tandor"
        text: root.setup.discoveredProvider === "outlook"
              ? "Outlook and Microsoft 365 only allow browser sign-in, and this build has no Microsoft registration. Add a client ID in Settings → Accounts."
              : "This build has no Google registration. Add a client ID in Settings → Accounts, or use an app password instead."
        GlassButton {
            text: "Open Settings → Accounts"
            font.pixelSize: 12
            onClicked: root.setup.openAccountsSettings()
        }
    }

    AppPasswordGuide {
        visible: !root.setup.useOAuth && root.needsAppPassword
        Layout.fillWidth: true
        provider: root.mapped.label
        url: root.mapped.appPasswordURL
        steps: root.mapped.steps
        onOpenPage: (url) => root.setup.openPage(url)
    }
    SetupPasswordField {
        id: passwordEntry
        visible: !root.setup.useOAuth
        title: root.needsAppPassword ? "App password" : "Password"
        form: root.setup
    }

    ErrorBanner { id: errorBanner; objectName: "errorBanner"; setup: root.setup; keepsPlace: true }

    // ---- server settings ----
    RowLayout {
        spacing: 5
        Icon {
            name: root.setup.showServers ? "chevron.down" : "chevron.right"
            size: 9
            lineWidth: 2.4
            color: Theme.secondary
        }
        Text {
            text: "Server settings"
            textFormat: Text.PlainText
            font.pixelSize: 12
            font.weight: Font.Medium
            color: Theme.secondary
        }
        TapHandler { onTapped: root.setup.showServers = !root.setup.showServers }
    }
    ColumnLayout {
        visible: root.setup.showServers
        Layout.fillWidth: true
        spacing: 10
        ServerRow {
            objectName: "imapRow"
            title: "Incoming (IMAP)"
            host: root.setup.imapHost
            port: root.setup.imapPort
            security: root.setup.imapSecurity
            hostPlaceholder: "imap.example.com"
            onHostEdited: (v) => root.setup.imapHost = v
            onPortEdited: (v) => root.setup.imapPort = v
            onSecurityEdited: (v) => root.setup.imapSecurity = v
        }
        ServerRow {
            objectName: "smtpRow"
            title: "Outgoing (SMTP)"
            host: root.setup.smtpHost
            port: root.setup.smtpPort
            security: root.setup.smtpSecurity
            hostPlaceholder: "smtp.example.com"
            onHostEdited: (v) => root.setup.smtpHost = v
            onPortEdited: (v) => root.setup.smtpPort = v
            onSecurityEdited: (v) => root.setup.smtpSecurity = v
        }
        SetupField {
            title: "User name"
            TextField {
                objectName: "username"
                anchors.fill: parent
                background: null
                padding: 0
                font.pixelSize: 14
                color: Theme.primary
                placeholderText: "Usually your email address"
                text: root.setup.username
                onTextEdited: root.setup.username = text
            }
        }
    }
}
