import QtQuick
import Tandor
import QtQuick.Controls
import QtQuick.Layouts

// The address step of the add-account sheet: the address and the sender name; Return in
// either starts the server lookup.
ColumnLayout {
    id: root
    property var setup
    readonly property var choice: setup.choiceInfo(setup.choice)
    spacing: 18

    // Focus after the page has settled: the name when an address is typed and the name is
    // empty, else the address.
    Timer {
        interval: 250
        running: true
        onTriggered: (root.setup.email !== "" && root.setup.name === "" ? nameField : emailField).forceActiveFocus()
    }

    RowLayout {
        spacing: 10
        ProviderBadge { option: root.setup.choice; size: 34 }
        ColumnLayout {
            spacing: 1
            Text { text: root.choice.label; textFormat: Text.PlainText; font.pixelSize: 15; font.weight: Font.DemiBold; color: Theme.primary }
            Text { text: root.choice.hint; textFormat: Text.PlainText; font.pixelSize: 12; color: Theme.secondary }
        }
    }
    SetupField {
        title: "Email address"
        TextField {
            id: emailField
            objectName: "email"
            anchors.fill: parent
            background: null
            padding: 0
            font.pixelSize: 14
            color: Theme.primary
            placeholderText: root.choice.placeholder
            inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
            text: root.setup.email
            onTextEdited: root.setup.email = text
            onAccepted: root.setup.findServers()
        }
    }
    SetupField {
        title: "Your name"
        note: "Shown to the people you write to."
        TextField {
            id: nameField
            objectName: "name"
            anchors.fill: parent
            background: null
            padding: 0
            font.pixelSize: 14
            color: Theme.primary
            placeholderText: "Full name"
            text: root.setup.name
            onTextEdited: root.setup.name = text
            onAccepted: root.setup.findServers()
        }
    }
    ErrorBanner { setup: root.setup }
}
