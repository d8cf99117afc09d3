import QtQuick
import Tandor
import QtQuick.Layouts

// How to make an app password at the provider: a link to its page, numbered steps, and
// what an app password is.
Rectangle {
    id: root
    property string provider
    property string url
    property var steps: []
    signal openPage(string url)

    implicitHeight: column.implicitHeight + 28
    radius: 14
    color: Theme.withAlpha(Theme.primary, 0.04)
    border.width: 1
    border.color: Theme.hairline

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 14
        spacing: 10
        RowLayout {
            Layout.fillWidth: true
            spacing: 6
            Glyph { name: "key.fill"; size: 13; lineWidth: 2; color: Theme.primary }
            Text {
                text: root.provider + " needs an app password"
                textFormat: Text.PlainText
                font.pixelSize: 13
                font.weight: Font.DemiBold
                color: Theme.primary
            }
            Item { Layout.fillWidth: true }
            Row {
                objectName: "openProviderPage"
                spacing: 4
                Glyph { name: "arrow.up.forward.square"; size: 12; lineWidth: 2; color: Prefs.accentColor }
                Text {
                    text: "Open " + root.provider
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                    color: Prefs.accentColor
                }
                TapHandler { onTapped: root.openPage(root.url) }
            }
        }
        Repeater {
            model: root.steps
            delegate: RowLayout {
                required property string modelData
                required property int index
                Layout.fillWidth: true
                spacing: 9
                Rectangle {
                    Layout.alignment: Qt.AlignTop
                    implicitWidth: 18
                    implicitHeight: 18
                    radius: 9
                    color: Theme.withAlpha(Prefs.accentColor, 0.16)
                    Text {
                        anchors.centerIn: parent
                        text: index + 1
                        font.pixelSize: 11
                        font.weight: Font.Bold
                        color: Prefs.accentColor
                    }
                }
                Text {
                    Layout.fillWidth: true
                    text: modelData
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 12
                    color: Theme.secondary
                }
            }
        }
        Text {
            Layout.fillWidth: true
            text: "An app password lets Tandor read your mail without ever knowing your real password, and you can revoke it at any time."
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 12
            color: Theme.withAlpha(Theme.primary, 0.45)
        }
    }
}
