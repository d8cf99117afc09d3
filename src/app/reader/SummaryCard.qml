import QtQuick
import QtQuick.Controls
import Tandor

// The AI summary of the conversation, tinted with the accent colour. Its header folds
// the body away; the folded state is one preference for every conversation.
Rectangle {
    id: root
    property var appModel
    property string text
    property bool working: false
    // The summary has sent nothing for a while; how it ended short of its end.
    property bool waiting: false
    property string note: ""
    signal stopRequested()

    readonly property bool collapsed: Prefs.summaryCollapsed
    readonly property color accent: Theme.accent

    implicitHeight: content.implicitHeight + 28
    radius: 16
    color: Theme.withAlpha(root.accent, Theme.dark ? 0.16 : 0.09)
    border.width: 1
    border.color: Theme.withAlpha(root.accent, Theme.dark ? 0.55 : 0.4)

    Column {
        id: content
        x: 18
        y: 14
        width: root.width - 36
        spacing: 9

        AbstractButton {
            id: header
            width: parent.width
            implicitHeight: headerRow.implicitHeight
            hoverEnabled: true
            ToolTip.visible: hovered
            ToolTip.text: root.collapsed ? "Show the summary" : "Hide the summary"
            ToolTip.delay: 600
            onClicked: Prefs.summaryCollapsed = !Prefs.summaryCollapsed
            contentItem: Item {}
            background: Row {
                id: headerRow
                spacing: 7
                ReaderSymbol { name: "sparkle"; size: 13; color: root.accent; anchors.verticalCenter: parent.verticalCenter }
                Text {
                    text: "AI Summary"
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    font.weight: Font.Medium
                    color: Theme.secondary
                    anchors.verticalCenter: parent.verticalCenter
                }
                ReaderSymbol {
                    name: "chevron.down"
                    size: 9.5
                    lineWidth: 2.6
                    color: Theme.secondary
                    rotation: root.collapsed ? -90 : 0
                    anchors.verticalCenter: parent.verticalCenter
                    Behavior on rotation { SpringAnimation { spring: 5; damping: 0.85 } }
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
        }

        AnswerStatus {
            width: parent.width
            waiting: root.working && root.waiting
            note: root.working || root.collapsed ? "" : root.note
            accent: root.accent
            onStopRequested: root.stopRequested()
        }
        // Before the first words, or once an answer came back with none: said so rather
        // than seeming to read on.
        Text {
            objectName: "summaryPlaceholder"
            visible: !root.collapsed && root.text === ""
            width: parent.width
            text: root.working ? "Reading the conversation…" : "Claude sent no summary. Try again."
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 14
            color: Theme.secondary
        }
        StreamedTextView {
            objectName: "summaryText"
            visible: !root.collapsed && root.text !== ""
            width: parent.width
            text: root.text
            lineHeight: 1.3
            pixelSize: 14
            selectionColor: Theme.withAlpha(root.accent, 0.35)
            onLinkActivated: (link) => MessageWeb.openLink(link)
        }
    }
}
