import QtQuick
import QtQuick.Controls
import Tandor

// Today's brief: a header with the needs-reply count and a write button, then the
// brief's sections (rows that open the conversations they cite), or the plain text when
// it has no sections, or a one-line empty state. Hidden while AI is not set up.
GlassBackground {
    id: root
    property var appModel

    readonly property bool aiConfigured: !!root.appModel && !!root.appModel.aiConfigured
    readonly property var brief: root.appModel && root.appModel.brief ? root.appModel.brief : null
    readonly property bool hasAnswer: !!root.brief && (root.brief.hasAnswer === undefined ? root.brief.answer !== undefined : root.brief.hasAnswer)
    readonly property bool working: !!root.appModel && !!root.appModel.briefWorking
    readonly property int needsReply: root.appModel && root.appModel.needsReplyCount ? root.appModel.needsReplyCount : 0
    readonly property var shown: root.hasAnswer ? Reader.briefShown(root.brief.answer || "") : ({ sections: [], cut: false })
    readonly property var sections: root.shown.sections
    // The brief as plain text, where it has no items to show as rows.
    readonly property string plainBrief: root.hasAnswer && root.sections.length === 0 ? Reader.briefCleaned(root.brief.answer || "") : ""
    // Handle to thread; the first pair of a handle wins.
    readonly property var sources: {
        const map = {};
        if (root.brief && root.brief.sources)
            for (const s of root.brief.sources) if (map[s.handle] === undefined) map[s.handle] = s.thread;
        return map;
    }

    visible: root.aiConfigured
    radius: 14
    implicitHeight: visible ? column.implicitHeight + 8 : 0

    Column {
        id: column
        width: root.width

        Item {
            width: parent.width
            height: 22 + 15
            Row {
                x: 14
                y: 11
                spacing: 7
                ReaderSymbol { name: "sun.horizon.fill"; size: 11.5; color: "#f08c00"; anchors.verticalCenter: parent.verticalCenter }
                Text { text: "TODAY'S BRIEF"; textFormat: Text.PlainText; font.pixelSize: 11; font.weight: Font.DemiBold; color: Theme.secondary; anchors.verticalCenter: parent.verticalCenter }
                AbstractButton {
                    visible: root.needsReply >= 1
                    anchors.verticalCenter: parent.verticalCenter
                    implicitWidth: count.implicitWidth + 14
                    implicitHeight: count.implicitHeight + 4
                    hoverEnabled: true
                    ToolTip.visible: hovered
                    ToolTip.text: "Open Needs You"
                    ToolTip.delay: 600
                    onClicked: if (root.appModel) root.appModel.openNeedsReply()
                    background: Rectangle { radius: height / 2; color: Theme.withAlpha(Theme.accent, 0.16) }
                    contentItem: Text { id: count; text: root.needsReply + " need you"; textFormat: Text.PlainText; font.pixelSize: 10; font.weight: Font.DemiBold; color: Theme.accent; horizontalAlignment: Text.AlignHCenter }
                }
            }
            BusyIndicator {
                visible: root.working
                running: visible
                x: parent.width - 14 - 14
                y: 11
                implicitWidth: 14
                implicitHeight: 14
                padding: 0
            }
            ReaderIconButton {
                visible: !root.working
                x: parent.width - 14 - 22
                y: 7
                size: 22
                symbol: root.brief ? "arrow.clockwise" : "sparkles"
                help: root.brief ? "Write the brief again" : "Write today's brief now"
                run: () => { if (root.appModel) root.appModel.prepareBrief(true); }
            }
        }

        Repeater {
            model: root.sections
            delegate: Column {
                required property var modelData
                width: column.width
                spacing: 1
                readonly property color heading: modelData.kind === "needsYou" ? Theme.accent
                                               : modelData.kind === "today" ? "#f08c00"
                                               : modelData.kind === "canWait" ? Theme.withAlpha(Theme.secondary, 0.8) : Theme.secondary
                Text {
                    x: 14
                    topPadding: 8
                    bottomPadding: 3
                    text: modelData.title.toUpperCase()
                    textFormat: Text.PlainText
                    font.pixelSize: 10
                    font.bold: true
                    font.letterSpacing: 0.4
                    color: parent.heading
                }
                Text {
                    visible: modelData.kind === "canWait"
                    x: 14
                    width: column.width - 28
                    text: modelData.items.map((i) => i.text).join(" · ")
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 12
                    color: Theme.secondary
                }
                Repeater {
                    model: modelData.kind === "canWait" ? [] : modelData.items
                    delegate: BriefItemRow {
                        required property var modelData
                        x: 6
                        width: column.width - 12
                        appModel: root.appModel
                        item: modelData
                        tint: parent.heading
                        thread: {
                            for (const h of modelData.handles) if (root.sources[h] !== undefined) return root.sources[h];
                            return null;
                        }
                    }
                }
            }
        }
        // A runaway answer shows its first lines only, and says so.
        Text {
            objectName: "briefCutNote"
            visible: root.shown.cut
            x: 14
            width: column.width - 28
            topPadding: 6
            bottomPadding: 8
            text: "Tandor shows the first " + Reader.briefShownItems + " lines of a brief. This one was longer, so the rest is left out."
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 12
            color: Theme.secondary
        }
        StreamedTextView {
            visible: root.plainBrief.trim() !== ""
            x: 14
            width: column.width - 28
            topPadding: 6
            bottomPadding: 6
            pixelSize: 13
            text: root.plainBrief
            onLinkActivated: (link) => MessageWeb.openLink(link)
        }
        // A brief that came back empty says so.
        Text {
            objectName: "emptyBrief"
            visible: root.hasAnswer && !root.working && root.sections.length === 0 && root.plainBrief.trim() === ""
            x: 14
            width: column.width - 28
            topPadding: 4
            bottomPadding: 10
            text: "Claude wrote an empty brief. Try writing it again."
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 12
            color: Theme.secondary
        }
        Item {
            visible: !root.hasAnswer && !root.working
            width: column.width
            height: visible ? Math.max(emptyText.implicitHeight, writeNow.implicitHeight) + 16 : 0
            Text {
                id: emptyText
                x: 14
                anchors.verticalCenter: parent.verticalCenter
                text: Prefs.dailyBrief ? "Your brief is written each morning after 6." : "Daily briefs are off."
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: Theme.secondary
            }
            GlassButton {
                id: writeNow
                anchors.right: parent.right
                anchors.rightMargin: 14
                anchors.verticalCenter: parent.verticalCenter
                text: "Write It Now"
                font.pixelSize: 12
                onClicked: if (root.appModel) root.appModel.prepareBrief(true)
            }
        }
    }
}
