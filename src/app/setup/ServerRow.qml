import QtQuick
import Tandor
import QtQuick.Controls
import QtQuick.Layouts

// One server of the manual settings: host, port and how the connection is secured. Edits
// go out through `edited`.
ColumnLayout {
    id: root
    property string title
    property string host
    property int port
    property string security: "tls"
    property string hostPlaceholder: "imap.example.com"
    signal hostEdited(string value)
    signal portEdited(int value)
    signal securityEdited(string value)

    Layout.fillWidth: true
    spacing: 6

    Text {
        text: root.title
        textFormat: Text.PlainText
        font.pixelSize: 12
        font.weight: Font.Medium
        color: Theme.secondary
    }
    RowLayout {
        Layout.fillWidth: true
        spacing: 8
        TextField {
            objectName: "host"
            Layout.fillWidth: true
            placeholderText: root.hostPlaceholder
            text: root.host
            onTextEdited: root.hostEdited(text)
        }
        TextField {
            objectName: "port"
            Layout.preferredWidth: 64
            placeholderText: "Port"
            // A whole number, never grouped: 993, 4190, 10143.
            text: root.port > 0 ? String(root.port) : ""
            validator: IntValidator { bottom: 0; top: 65535 }
            inputMethodHints: Qt.ImhDigitsOnly
            onTextEdited: root.portEdited(text === "" ? 0 : parseInt(text, 10))
        }
        MenuPicker {
            objectName: "security"
            Layout.preferredWidth: 110
            entries: [{ title: "SSL/TLS", value: "tls" }, { title: "STARTTLS", value: "startTLS" }]
            current: root.security
            onPicked: (value) => root.securityEdited(value)
        }
    }
}
