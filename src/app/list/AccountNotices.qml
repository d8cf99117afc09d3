import QtQuick
import QtQuick.Layouts
import Tandor

// What the list says where an account's mail would be when that account could not be
// reached or signed in to: its name, why (the sync engine's words), and Sign In Again
// where that is the cure. Above the rows of the accounts that are fine, or centred in
// place of an empty list. A Column, not a layout, holds the Repeater: a layout could be
// left arranging notices the Repeater has just destroyed as the list changes.
Column {
    id: root
    property var appModel
    property var notices: []
    property bool centred: false
    signal signInRequested(var notice)

    spacing: centred ? 18 : 8

    Repeater {
        model: root.notices
        delegate: ColumnLayout {
            id: notice
            required property var modelData
            readonly property bool waiting: !!root.appModel && root.appModel.signingInAgain.indexOf(modelData.accountID) >= 0
            objectName: "accountNotice"
            width: root.width
            spacing: 4

            RowLayout {
                Layout.alignment: root.centred ? Qt.AlignHCenter : Qt.AlignLeft
                Layout.maximumWidth: root.width
                spacing: 7
                Symbol {
                    name: "exclamationmark.icloud"
                    size: root.centred ? 16 : 13
                    lineWidth: 1.6
                    color: "#ff9500"
                }
                Text {
                    objectName: "noticeTitle"
                    Layout.fillWidth: !root.centred
                    Layout.maximumWidth: root.width - 30
                    text: notice.modelData.title
                    textFormat: Text.PlainText
                    font.pixelSize: root.centred ? 15 : 12.5
                    font.weight: Font.DemiBold
                    color: Theme.primary
                    // An account is most often named by its address: a second line
                    // rather than a cut name.
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    horizontalAlignment: root.centred ? Text.AlignHCenter : Text.AlignLeft
                }
            }
            Text {
                objectName: "noticeDetail"
                Layout.fillWidth: true
                visible: text !== ""
                text: notice.modelData.detail
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 4
                elide: Text.ElideRight
                horizontalAlignment: root.centred ? Text.AlignHCenter : Text.AlignLeft
                font.pixelSize: root.centred ? 13 : 11.5
                color: Theme.secondary
            }
            GlassButton {
                objectName: "noticeSignIn"
                Layout.alignment: root.centred ? Qt.AlignHCenter : Qt.AlignLeft
                Layout.topMargin: 4
                visible: notice.modelData.signIn
                prominent: root.centred
                text: notice.waiting ? "Waiting for browser\u2026" : "Sign In Again"
                enabled: !notice.waiting
                onClicked: root.signInRequested(notice.modelData)
            }
        }
    }
}
