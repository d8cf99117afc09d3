import QtQuick
import QtQuick.Controls
import Tandor

// The translation of one message, shown verbatim above the original.
Rectangle {
    id: root
    property string text
    property string language
    property var from  // the detected language's name, or undefined
    property bool working: false
    // The translation has sent nothing for a while; what says it is not the whole message.
    property bool waiting: false
    property string note: ""
    signal closeRequested()
    signal stopRequested()

    readonly property color accent: Theme.accent

    implicitHeight: content.implicitHeight + 26
    radius: 14
    color: Theme.withAlpha(root.accent, Theme.dark ? 0.12 : 0.07)
    border.width: 1
    border.color: Theme.withAlpha(root.accent, 0.35)

    Column {
        id: content
        x: 16
        y: 13
        width: root.width - 32
        spacing: 9

        Item {
            width: parent.width
            implicitHeight: Math.max(label.implicitHeight, closeButton.implicitHeight)
            Row {
                spacing: 7
                anchors.verticalCenter: parent.verticalCenter
                ReaderSymbol { name: "character.bubble"; size: 12.5; color: root.accent; anchors.verticalCenter: parent.verticalCenter }
                Text {
                    id: label
                    text: root.from !== undefined && root.from !== null
                          ? "Translated from " + root.from + " to " + root.language
                          : "Translated to " + root.language
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    font.weight: Font.Medium
                    color: Theme.secondary
                    anchors.verticalCenter: parent.verticalCenter
                }
                BusyIndicator {
                    visible: root.working
                    running: visible
                    implicitWidth: 12
                    implicitHeight: 12
                    padding: 0
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
            AbstractButton {
                id: closeButton
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                implicitWidth: closeLabel.implicitWidth
                implicitHeight: closeLabel.implicitHeight
                onClicked: root.closeRequested()
                contentItem: Text {
                    id: closeLabel
                    text: "Show Original Only"
                    textFormat: Text.PlainText
                    font.pixelSize: 11
                    font.weight: Font.Medium
                    color: root.accent
                }
                background: Item {}
            }
        }
        AnswerStatus {
            width: parent.width
            waiting: root.working && root.waiting
            note: root.note
            accent: root.accent
            onStopRequested: root.stopRequested()
        }
        // Before the first words, or once an answer came back with none.
        Text {
            objectName: "translationPlaceholder"
            visible: root.text === ""
            width: parent.width
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            font.pixelSize: 14
            text: root.working ? "Translating…" : "Claude sent no translation. Try again."
            color: Theme.secondary
        }
        StreamedTextView {
            objectName: "translationText"
            visible: root.text !== ""
            width: parent.width
            text: root.text
            markdown: false
            pixelSize: 14
        }
    }
}
