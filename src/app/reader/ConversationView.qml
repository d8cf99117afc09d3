import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tandor

// One thread: the action bar, a rule, and a scrolling column with the header (subject,
// account, triage, tags, unsubscribe), the AI summary, one card per message and the
// reply bar. Everything comes from the app model; every control is one of its operations.
Item {
    id: root
    property var appModel
    property var thread  // {id, accountID, subject, from {name, email}, unreadCount, flagged, triage}
    property bool active: true

    ModelRevision { id: rev; model: root.appModel }
    // The paging keys (Space, Shift+Space, Page Up/Down, Home, End) scroll the conversation.
    Connections {
        target: root.active ? root.appModel : null
        ignoreUnknownSignals: true
        function onConversationScrollRequested(to) { root.scroll(to); }
    }
    function scroll(to) {
        column.holdsEnd = false;
        if (to === "top") {
            column.positionViewAtBeginning();
            return;
        }
        if (to === "bottom") {
            root.scrollToEnd();
            return;
        }
        // A page less a little, so the line read last stays in sight.
        const page = Math.max(40, column.height - 48);
        const top = column.originY;
        const bottom = column.originY + Math.max(0, column.contentHeight - column.height);
        column.contentY = Math.max(top, Math.min(bottom, column.contentY + (to === "pageUp" ? -page : page)));
    }
    // Not by the column's own jump to its end: that guesses where the cards it has not made
    // stand, and beside a very tall card (a long mail) the guess is so far off that the card
    // in sight is dropped and made anew, short until its mail has loaded again, and the
    // column comes to rest at that card's top. Instead the column follows each card it has
    // made to its end, where it makes the next, until it has made the last.
    function scrollToEnd() {
        for (let card = 0; card < column.count; ++card) {
            column.forceLayout();
            if (column.itemAtIndex(column.count - 1)) break;
            let made = column.count - 2;
            while (made >= 0 && !column.itemAtIndex(made)) --made;
            if (made < 0) break;
            const item = column.itemAtIndex(made);
            column.contentY = Math.max(column.contentY, item.y + item.height - column.height / 2);
        }
        column.forceLayout();
        column.holdsEnd = true;
        column.keepAtEnd();
    }
    // Another thread starts at the top of its column.
    onThreadIDChanged: {
        column.holdsEnd = false;
        column.positionViewAtBeginning();
    }

    readonly property string threadID: root.thread ? root.thread.id : ""
    readonly property bool aiConfigured: !!root.appModel && !!root.appModel.aiConfigured
    readonly property bool hasSummary: { rev.value; return !!root.appModel && root.threadID !== "" && summaryEntry() !== null; }
    readonly property bool opening: {
        const m = root.appModel;
        if (!m) return true;
        return m.conversationKey !== root.threadID;
    }
    readonly property bool loadingBodies: {
        const m = root.appModel;
        if (!m) return false;
        return m.loadingBodies.length > 0;
    }

    // The summary entry for the thread: its text (possibly empty), or null without one.
    function summaryEntry() {
        const m = root.appModel;
        // One thread's entry, not the map of every summary (each may be long).
        if (typeof m.hasSummary === "function") return m.hasSummary(root.threadID) ? m.summary(root.threadID) : null;
        if (m.summaries !== undefined) return m.summaries[root.threadID] !== undefined ? m.summaries[root.threadID] : null;
        const text = typeof m.summary === "function" ? m.summary(root.threadID) : "";
        return text !== "" || rev.call("isSummarizing", [root.threadID], false) ? text : null;
    }

    // ---- the action bar ----
    Item {
        id: bar
        anchors.left: parent.left
        anchors.right: parent.right
        height: 50

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 10
            anchors.rightMargin: 10
            spacing: 8

            GlassBackground {
                Layout.preferredWidth: 34
                Layout.preferredHeight: 34
                radius: 17
                ReaderIconButton {
                    anchors.centerIn: parent
                    symbol: "chevron.right.2"
                    help: "Close (Esc)"
                    run: () => root.appModel.selectThread("")
                }
            }
            GlassBackground {
                Layout.preferredWidth: 34
                Layout.preferredHeight: 34
                radius: 17
                readonly property bool expanded: !!root.appModel && !!root.appModel.readerExpanded
                ReaderIconButton {
                    anchors.centerIn: parent
                    active: parent.expanded
                    symbol: parent.expanded ? "arrow.down.right.and.arrow.up.left" : "arrow.up.left.and.arrow.down.right"
                    help: parent.expanded ? "Show the list again (X)" : "Expand to the full window (X)"
                    run: () => { if (root.appModel) root.appModel.readerExpanded = !root.appModel.readerExpanded; }
                }
            }
            DelayedSpinner {
                Layout.leftMargin: 4
                visible: root.opening || root.loadingBodies
                label: "Opening…"
                delay: 150
            }
            Item { Layout.fillWidth: true }

            // The groups sit in a Row of their own: their model is rebuilt when the
            // conversation changes, and a Repeater straight inside the layout would leave it
            // holding destroyed groups while the reader slides in.
            Row {
                spacing: 8
                Repeater {
                    model: [
                        [{ icon: "arrowshape.turn.up.left", help: "Reply (R)", run: () => root.appModel.replyTo("reply") },
                         { icon: "arrowshape.turn.up.left.2", help: "Reply all (A)", run: () => root.appModel.replyTo("replyAll") },
                         { icon: "arrowshape.turn.up.right", help: "Forward (F)", run: () => root.appModel.replyTo("forward") }],
                        [{ icon: "archivebox", help: "Archive (E)", run: () => root.appModel.archiveSelected() },
                         { icon: "clock", help: "Snooze (H)", run: () => { if (root.appModel && root.appModel.palette !== "snooze") root.appModel.palette = "snooze"; } },
                         { icon: "trash", help: "Move to Trash (#)", run: () => root.appModel.trashSelected() }],
                        [{ icon: root.thread && root.thread.flagged ? "star.fill" : "star", help: "Star (S)",
                           active: !!root.thread && !!root.thread.flagged, run: () => root.appModel.toggleStarSelected() },
                         { icon: root.thread && root.thread.unreadCount > 0 ? "envelope.open" : "envelope.badge", help: "Mark read or unread (U)",
                           run: () => root.appModel.toggleReadSelected() },
                         { icon: "sparkles", help: "Summarize (T)", active: root.hasSummary, shown: root.aiConfigured,
                           run: () => rev.invoke("summarizeSelected") }]
                    ]
                    delegate: GlassBackground {
                        required property var modelData
                        capsule: true
                        implicitWidth: group.implicitWidth + 4
                        implicitHeight: 34
                        Row {
                            id: group
                            anchors.centerIn: parent
                            Repeater {
                                model: modelData
                                delegate: ReaderIconButton {
                                    required property var modelData
                                    visible: modelData.shown !== false
                                    symbol: modelData.icon
                                    help: modelData.help
                                    active: !!modelData.active
                                    run: modelData.run
                                }
                            }
                        }
                    }
                }
            }
        }
    }
    Rectangle {
        id: rule
        anchors.top: bar.bottom
        width: parent.width
        height: 1
        color: Theme.hairline
    }

    // ---- the column ----
    ListView {
        id: column
        objectName: "conversationColumn"
        anchors.top: rule.bottom
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        clip: true
        spacing: 0
        cacheBuffer: 600
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {
            policy: ScrollBar.AsNeeded
            onPressedChanged: if (pressed) column.holdsEnd = false
        }
        // The view's unseen highlight, which keeps the first card in sight, takes each new
        // place and size of that card at once. Gliding there at its default 400 pixels a
        // second, it kept the window drawing unchanged frames for up to a minute after a
        // long message opened.
        highlightMoveDuration: 0
        highlightResizeDuration: 0

        // Gone to by End, the column stays at its end while what it shows grows there (the
        // rest of a long mail being added, a page measured late), so the last line added,
        // the notice that more is coming and the reply row stay in sight; until the user
        // moves it (a drag, the wheel, another paging key) or asks for the whole of a message.
        property bool holdsEnd: false
        function keepAtEnd() {
            column.contentY = column.originY + Math.max(0, column.contentHeight - column.height);
        }
        onContentHeightChanged: if (column.holdsEnd) column.keepAtEnd()
        onHeightChanged: if (column.holdsEnd) column.keepAtEnd()
        // Only the user lets go of the end: the column's own adjustments while it lays out
        // its cards move it too, and must not.
        onMovementStarted: column.holdsEnd = false

        readonly property real columnWidth: Math.min(820, width - 64)
        readonly property real columnX: Math.max(32, (width - columnWidth) / 2)

        model: root.active && !root.opening && root.appModel ? root.appModel.conversation : null

        header: Column {
            x: column.columnX
            width: column.columnWidth
            topPadding: 24
            bottomPadding: 10
            spacing: 10
            ThreadHeader {
                width: parent.width
                appModel: root.appModel
                thread: root.thread
                revision: rev
                bottomPadding: 4
            }
            Loader {
                width: parent.width
                active: root.hasSummary
                visible: active
                sourceComponent: SummaryCard {
                    appModel: root.appModel
                    text: { rev.value; return root.summaryEntry() || ""; }
                    working: rev.call("isSummarizing", [root.threadID], false)
                    waiting: rev.call("isSummaryWaiting", [root.threadID], false)
                    note: rev.call("summaryNote", [root.threadID], "")
                    onStopRequested: rev.invoke("stopSummary", [root.threadID])
                }
            }
            OpeningPlaceholder {
                width: parent.width
                visible: root.opening
            }
        }
        delegate: MessageCard {
            x: column.columnX
            width: column.columnWidth
            bodyReserve: Math.max(160, column.height)
            // Reading on from where the beginning ended: the column stays there.
            onWholeRequested: column.holdsEnd = false
            appModel: root.appModel
            revision: rev
        }
        footer: Column {
            x: column.columnX
            width: column.columnWidth
            topPadding: 6
            bottomPadding: 24
            ReplyBar {
                objectName: "replyBar"
                width: parent.width
                visible: !root.opening
                appModel: root.appModel
                thread: root.thread
                revision: rev
            }
        }
    }
}
