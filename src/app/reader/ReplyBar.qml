import QtQuick
import QtQuick.Controls
import Tandor

// The foot of a conversation: AI reply suggestions when there are some, and the three
// ways to answer with their keys, plus "Suggest Replies" while AI is set up and the
// thread has not been asked yet. Every control ends in the composer.
Column {
    id: root
    property var appModel
    property var thread
    property ModelRevision revision

    spacing: 10

    readonly property string threadID: root.thread ? root.thread.id : ""
    readonly property var replies: root.revision && root.threadID !== "" ? root.revision.call("quickRepliesFor", [root.threadID], null) : null
    readonly property bool loadingReplies: root.revision && root.threadID !== "" ? root.revision.call("isLoadingReplies", [root.threadID], false) : false
    readonly property bool aiConfigured: !!root.appModel && !!root.appModel.aiConfigured

    Column {
        visible: !!root.replies && root.replies.length > 0
        width: root.width
        spacing: 6
        Repeater {
            model: root.replies || []
            delegate: AbstractButton {
                required property var modelData
                width: Math.min(root.width, suggestion.implicitWidth + 24 + 18)
                implicitHeight: Math.max(suggestion.implicitHeight, 14) + 16
                hoverEnabled: true
                ToolTip.visible: hovered
                ToolTip.text: "Reply with this (you can edit it before sending)"
                ToolTip.delay: 600
                onClicked: root.revision.invoke("replyWithPrefill", [modelData])
                background: TintedGlass { capsule: false; radius: 12; strength: 0.1 }
                contentItem: Item {
                    ReaderSymbol { x: 12; y: 8 + 3; name: "sparkle"; size: 10.5; color: Theme.accent }
                    Text {
                        id: suggestion
                        x: 12 + 10.5 + 8
                        y: 8
                        width: Math.min(implicitWidth, root.width - 24 - 18)
                        text: modelData
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pixelSize: 13
                        color: Theme.primary
                    }
                }
            }
        }
    }

    Row {
        spacing: 8
        Repeater {
            model: [{ symbol: "arrowshape.turn.up.left", title: "Reply", key: "R", kind: "reply" },
                    { symbol: "arrowshape.turn.up.left.2", title: "Reply All", key: "A", kind: "replyAll" },
                    { symbol: "arrowshape.turn.up.right", title: "Forward", key: "F", kind: "forward" }]
            delegate: AbstractButton {
                required property var modelData
                hoverEnabled: true
                implicitWidth: pill.implicitWidth + 24
                implicitHeight: pill.implicitHeight + 14
                onClicked: root.revision.invoke("replyTo", [modelData.kind])
                background: GlassBackground { capsule: true; interactive: true }
                contentItem: Item {
                    Row {
                        id: pill
                        anchors.centerIn: parent
                        spacing: 6
                        ReaderSymbol { name: modelData.symbol; size: 13; color: Theme.primary; anchors.verticalCenter: parent.verticalCenter }
                        Text { text: modelData.title; textFormat: Text.PlainText; font.pixelSize: 13; font.weight: Font.Medium; color: Theme.primary; anchors.verticalCenter: parent.verticalCenter }
                        KeyCap { key: modelData.key; anchors.verticalCenter: parent.verticalCenter }
                    }
                }
            }
        }
        AbstractButton {
            visible: root.aiConfigured && root.threadID !== "" && root.replies === null
            enabled: !root.loadingReplies
            hoverEnabled: true
            implicitWidth: suggest.implicitWidth + 24
            implicitHeight: suggest.implicitHeight + 14
            onClicked: root.revision.invoke("suggestRepliesForSelected", [])
            background: TintedGlass { strength: 0.12 }
            contentItem: Item {
                Row {
                    id: suggest
                    anchors.centerIn: parent
                    spacing: 6
                    BusyIndicator { visible: root.loadingReplies; running: visible; implicitWidth: 12; implicitHeight: 12; padding: 0; anchors.verticalCenter: parent.verticalCenter }
                    ReaderSymbol { visible: !root.loadingReplies; name: "sparkles"; size: 13; color: Theme.accent; anchors.verticalCenter: parent.verticalCenter }
                    Text { text: "Suggest Replies"; textFormat: Text.PlainText; font.pixelSize: 13; font.weight: Font.Medium; color: Theme.accent; anchors.verticalCenter: parent.verticalCenter }
                }
            }
        }
    }
}
