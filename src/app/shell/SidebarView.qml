import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tandor

// The column between the rail and the thread list: the compose bar, cards of work under
// way, then the collapsible "Mailboxes" and "Folders" sections.
Item {
    id: root
    property var appModel

    readonly property alias sidebarState: sidebar

    SidebarState { id: sidebar; appModel: root.appModel }

    component SectionHeader: AbstractButton {
        id: header
        property string title
        property string sectionID
        readonly property bool collapsed: Prefs.collapsed.indexOf(sectionID) >= 0
        width: parent ? parent.width : 0
        implicitHeight: headerRow.implicitHeight + 22
        hoverEnabled: true
        focusPolicy: Qt.NoFocus
        background: null
        onClicked: Prefs.toggle(sectionID)
        contentItem: Item {
            RowLayout {
                id: headerRow
                anchors.fill: parent
                anchors.leftMargin: 10
                anchors.rightMargin: 10
                anchors.topMargin: 18
                anchors.bottomMargin: 4
                spacing: 6
                Text {
                    Layout.fillWidth: true
                    text: header.title
                    font.pixelSize: 11
                    font.weight: Font.Medium
                    color: Theme.withAlpha(Theme.primary, 0.45)
                    elide: Text.ElideMiddle
                }
                Symbol {
                    name: "chevron.down"
                    size: 9
                    lineWidth: 2.8
                    color: Theme.withAlpha(Theme.primary, 0.45)
                    rotation: header.collapsed ? -90 : 0
                    opacity: header.collapsed || header.hovered ? 1 : 0.45
                    Behavior on rotation { NumberAnimation { duration: 180; easing.type: Easing.OutCubic } }
                }
            }
        }
    }

    component MailboxRow: AbstractButton {
        id: mailboxRow
        property string title
        // A folder's name is split where it starts to differ from the rows around it: when
        // the row is too narrow, the head gives way first, so the part that tells the
        // folders apart stays in sight.
        property string head
        property string kind
        property string value
        property int count: 0
        property bool accent: false
        // The folder's account, where the folders of several accounts are listed together:
        // two accounts' "Receipts" are told apart by it. Split like the name where the
        // accounts of rows of one name begin alike: the head gives way first.
        property string accountHead
        property string account
        readonly property bool current: (sidebar.current, sidebar.isCurrent(kind, value))
        readonly property bool cut: headText.truncated || titleText.truncated || accountHeadText.truncated ||
                                    accountText.truncated
        width: parent ? parent.width : 0
        height: 27
        hoverEnabled: true
        focusPolicy: Qt.NoFocus
        onClicked: sidebar.open(kind, value)
        // The whole name, where the row shows only part of it.
        ToolTip.visible: hovered && cut
        ToolTip.text: head + title + (account !== "" ? " \u00B7 " + accountHead + account : "")
        ToolTip.delay: 600
        background: Rectangle {
            radius: 6
            color: mailboxRow.current ? Theme.withAlpha(Theme.primary, 0.09)
                 : mailboxRow.hovered ? Theme.withAlpha(Theme.primary, 0.045)
                 : "transparent"
        }
        contentItem: Item {
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 10
                anchors.rightMargin: 10
                spacing: 9
                Item {
                    id: titleArea
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Text {
                        id: headText
                        anchors.verticalCenter: parent.verticalCenter
                        visible: text !== ""
                        // What is left beside the whole tail, but always room for "x…".
                        width: Math.min(implicitWidth, Math.max(titleArea.width - titleText.implicitWidth,
                                                                Math.min(implicitWidth, titleArea.width / 4)))
                        text: mailboxRow.head
                        textFormat: Text.PlainText
                        font: titleText.font
                        color: titleText.color
                        elide: Text.ElideRight
                    }
                    Text {
                        id: titleText
                        objectName: "rowTitle"
                        anchors.verticalCenter: parent.verticalCenter
                        x: headText.visible ? headText.width : 0
                        width: titleArea.width - x
                        text: mailboxRow.title
                        textFormat: Text.PlainText
                        font.pixelSize: 13
                        font.weight: mailboxRow.current ? Font.DemiBold : Font.Normal
                        color: mailboxRow.current ? Theme.primary : Theme.withAlpha(Theme.primary, 0.78)
                        elide: mailboxRow.head === "" ? Text.ElideMiddle : Text.ElideRight
                    }
                }
                Item {
                    id: accountArea
                    visible: mailboxRow.account !== ""
                    // At most half the row, cut at its end: the start of an address is what
                    // tells two accounts of one provider apart, unless their rows say where
                    // they begin to differ.
                    Layout.fillHeight: true
                    Layout.preferredWidth: Math.min(accountHeadText.implicitWidth + accountText.implicitWidth,
                                                    Math.max(0, (mailboxRow.width - 20) / 2))
                    Text {
                        id: accountHeadText
                        anchors.verticalCenter: parent.verticalCenter
                        visible: text !== ""
                        // What is left beside the whole tail, but always room for "x…".
                        width: Math.min(implicitWidth, Math.max(accountArea.width - accountText.implicitWidth,
                                                                Math.min(implicitWidth, accountArea.width / 4)))
                        text: mailboxRow.accountHead
                        textFormat: Text.PlainText
                        font: accountText.font
                        color: accountText.color
                        elide: Text.ElideRight
                    }
                    Text {
                        id: accountText
                        objectName: "rowAccount"
                        anchors.verticalCenter: parent.verticalCenter
                        x: accountHeadText.visible ? accountHeadText.width : 0
                        width: accountArea.width - x
                        text: mailboxRow.account
                        textFormat: Text.PlainText
                        font.pixelSize: 11
                        color: Theme.secondary
                        elide: Text.ElideRight
                    }
                }
                Text {
                    visible: mailboxRow.count >= 1
                    text: String(mailboxRow.count)
                    font.pixelSize: 11
                    font.weight: mailboxRow.accent ? Font.DemiBold : Font.Normal
                    color: mailboxRow.accent ? Theme.accent : Theme.secondary
                }
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ComposeBar {
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            Layout.topMargin: 8
            Layout.bottomMargin: 10
            appModel: root.appModel
        }

        // The cards sit in Columns of their own: a Repeater straight inside the layout
        // would leave it holding destroyed cards when the list changes during a resize.
        // Their rows are keyed by card: a draft opened or sent makes or drops its own card
        // and leaves the others as they are, instead of making every card again.
        Column {
            id: draftColumn
            Layout.fillWidth: true
            Repeater {
                model: ValueRows { values: sidebar.draftCards }
                delegate: OutboxCard {
                    required property var value
                    width: draftColumn.width
                    draftLook: true
                    icon: value.icon
                    tint: value.warning ? "#ff9500" : Theme.accent
                    title: value.title
                    detail: value.detail
                    help: value.help
                    closeHelp: "Discard draft"
                    onOpened: root.appModel.resumeText(value.id)
                    onClosed: root.appModel.discardDraftText(value.id)
                }
            }
        }
        Column {
            id: scheduledColumn
            Layout.fillWidth: true
            Repeater {
                model: ValueRows { values: sidebar.scheduledCards }
                delegate: OutboxCard {
                    id: scheduledCard
                    required property var value
                    width: scheduledColumn.width
                    icon: value.icon
                    tint: value.warning ? "#ff9500" : Theme.accent
                    title: value.title
                    detail: value.detail
                    help: value.help
                    closeHelp: "Delete this scheduled message"
                    onOpened: root.appModel.editScheduled(value.id)
                    onClosed: root.appModel.deleteScheduled(value.id)
                    menu: AppMenu {
                        id: scheduledMenu
                        // The send-later dates are taken when the menu opens.
                        property var choices: []
                        onAboutToShow: choices = Dates.sendLaterChoices(new Date())
                        PlainMenuItem { text: "Edit"; onTriggered: root.appModel.editScheduled(scheduledCard.value.id) }
                        PlainMenuItem { text: "Send Now"; onTriggered: root.appModel.sendScheduledNow(scheduledCard.value.id) }
                        AppMenu {
                            id: laterMenu
                            title: "Send Later"
                            Instantiator {
                                model: scheduledMenu.choices
                                delegate: PlainMenuItem {
                                    required property var modelData
                                    text: modelData.text
                                    onTriggered: root.appModel.reschedule(scheduledCard.value.id, modelData.date)
                                }
                                onObjectAdded: (index, item) => laterMenu.insertItem(index, item)
                                onObjectRemoved: (index, item) => laterMenu.removeItem(item)
                            }
                        }
                        MenuLine {}
                        PlainMenuItem { text: "Delete"; onTriggered: root.appModel.deleteScheduled(scheduledCard.value.id) }
                    }
                }
            }
        }
        Column {
            id: followUpColumn
            Layout.fillWidth: true
            Repeater {
                model: ValueRows { values: sidebar.followUpCards }
                delegate: OutboxCard {
                    id: followUpCard
                    required property var value
                    width: followUpColumn.width
                    icon: value.icon
                    tint: value.warning ? "#ff9500" : Theme.secondary
                    dimmed: value.dimmed
                    title: value.title
                    detail: value.detail
                    help: value.help
                    closeHelp: "Stop this reminder"
                    onOpened: root.appModel.openFollowUp(value.id)
                    onClosed: root.appModel.dismissFollowUp(value.id)
                    menu: AppMenu {
                        PlainMenuItem { text: "Open Conversation"; onTriggered: root.appModel.openFollowUp(followUpCard.value.id) }
                        AppMenu {
                            id: againMenu
                            title: "Remind Me Again"
                            Instantiator {
                                model: Dates.reminderChoices()
                                delegate: PlainMenuItem {
                                    required property var modelData
                                    text: "In " + modelData.label
                                    onTriggered: root.appModel.snoozeFollowUp(followUpCard.value.id, modelData.days)
                                }
                                onObjectAdded: (index, item) => againMenu.insertItem(index, item)
                                onObjectRemoved: (index, item) => againMenu.removeItem(item)
                            }
                        }
                        MenuLine {}
                        PlainMenuItem { text: "Stop Reminder"; onTriggered: root.appModel.dismissFollowUp(followUpCard.value.id) }
                    }
                }
            }
        }
        Item {
            visible: sidebar.hasCards
            Layout.preferredHeight: 6
        }

        // One list for both sections: the mailbox rows and the section headers lead it, and
        // a folder row is made only while it is in sight, so thousands of folders cost
        // no more than a screenful.
        ListView {
            id: scroller
            objectName: "sidebarList"
            // The list of the mailbox opened takes the keys, even from the Ask field still
            // shown (the key router reads this).
            readonly property bool takesKeysOnPress: true
            Layout.fillWidth: true
            Layout.fillHeight: true
            // At start the rows wait for the cards above them, so none moves under the pointer.
            readonly property bool waiting: !!root.appModel && !!root.appModel.loadingSidebar
            readonly property var folderRows: sidebar.folderRows
            readonly property bool foldersOpen: folderRows.count > 0 && Prefs.collapsed.indexOf("folders") < 0
            // The folder rows fade in and out; once faded out they leave the list.
            property real foldersOpacity: foldersOpen ? 1 : 0
            Behavior on foldersOpacity { NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }
            opacity: waiting ? 0 : 1
            enabled: !waiting
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            spacing: 1
            model: foldersOpen || foldersOpacity > 0 ? folderRows : null
            reuseItems: true
            // The leading rows grow and shrink (a section folds, "Needs You" comes, the
            // folders arrive): what is in sight stays where it is instead of sliding.
            property real fromOrigin: 0
            property bool keeping: false
            onContentYChanged: if (!keeping) fromOrigin = contentY - originY
            onOriginYChanged: {
                keeping = true;
                contentY = originY + fromOrigin;
                keeping = false;
            }

            header: Column {
                x: 6
                width: scroller.width - 12
                spacing: 1
                bottomPadding: 1

                SectionHeader { objectName: "mailboxesHeader"; title: "Mailboxes"; sectionID: "mailboxes" }
                Column {
                    objectName: "mailboxRows"
                    readonly property bool open: Prefs.collapsed.indexOf("mailboxes") < 0
                    width: parent.width
                    spacing: 1
                    // The rows fold away and come back in a short animation, not at once.
                    height: open ? implicitHeight : 0
                    clip: true
                    visible: height > 0
                    Behavior on height { NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }
                    MailboxRow { title: "Inbox"; kind: "role"; value: "inbox"; count: root.appModel ? root.appModel.scopedUnread : 0 }
                    MailboxRow {
                        visible: root.appModel ? root.appModel.aiConfigured : false
                        height: visible ? 27 : 0
                        title: "Needs You"; kind: "needsReply"; accent: true
                        count: root.appModel ? root.appModel.needsReplyCount : 0
                    }
                    MailboxRow { title: "Starred"; kind: "flagged"; count: root.appModel ? root.appModel.starredCount : 0 }
                    MailboxRow { title: "Snoozed"; kind: "snoozed"; count: root.appModel ? root.appModel.snoozedCount : 0 }
                    MailboxRow { title: "Sent"; kind: "role"; value: "sent" }
                    MailboxRow { title: "Drafts"; kind: "role"; value: "drafts" }
                    MailboxRow { title: "Archive"; kind: "role"; value: "archive" }
                    MailboxRow { title: "Spam"; kind: "role"; value: "junk" }
                    MailboxRow { title: "Trash"; kind: "role"; value: "trash" }
                }

                SectionHeader {
                    objectName: "foldersHeader"
                    visible: scroller.folderRows.count > 0
                    height: visible ? implicitHeight : 0
                    title: "Folders"
                    sectionID: "folders"
                }
            }

            delegate: MailboxRow {
                required property var model
                objectName: "folderRow"
                x: 6
                width: ListView.view.width - 12
                opacity: scroller.foldersOpacity
                head: model.head
                title: model.tail
                accountHead: model.accountHead
                account: model.account
                kind: "folder"
                value: model.folderID
            }

            // A long folder list is replaced whole when it changes (an account with many
            // folders arrives): the folder at the top stays there, as it does when rows are
            // added row by row.
            property string topFolder
            property real topOffset: 0
            Connections {
                target: scroller.folderRows
                function onAboutToReplace() {
                    const top = scroller.itemAt(scroller.width / 2, scroller.contentY + 1);
                    scroller.topFolder = top ? top.value : "";
                    scroller.topOffset = top ? top.y - scroller.contentY : scroller.contentY - scroller.originY;
                }
                function onReplaced() {
                    const row = scroller.topFolder === "" ? -1 : scroller.folderRows.rowOf(scroller.topFolder);
                    if (row < 0) {
                        // The top was in the mailboxes, or its folder went: the same place.
                        if (scroller.topFolder === "") scroller.contentY = scroller.originY + scroller.topOffset;
                        return;
                    }
                    scroller.positionViewAtIndex(row, ListView.Beginning);
                    const top = scroller.itemAtIndex(row);
                    if (top) scroller.contentY = top.y - scroller.topOffset;
                }
            }

            footer: Item {
                width: scroller.width
                height: addAccount.visible ? addAccount.height + 12 : 12
                AbstractButton {
                    id: addAccount
                    objectName: "sidebarAddAccount"
                    x: 6
                    // Only once the accounts are known: never as a flash at launch.
                    visible: !!root.appModel && root.appModel.hasLoaded && root.appModel.accounts.length === 0
                    focusPolicy: Qt.NoFocus
                    padding: 0
                    leftPadding: 12
                    rightPadding: 12
                    topPadding: 8
                    bottomPadding: 8
                    background: null
                    onClicked: root.appModel.showingAccountSetup = true
                    contentItem: Row {
                        spacing: 6
                        Symbol {
                            anchors.verticalCenter: parent.verticalCenter
                            name: "plus.circle"
                            size: 13
                            color: Theme.accent
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: "Add Account\u2026"
                            font.pixelSize: 13
                            color: Theme.accent
                        }
                    }
                }
            }
        }
    }
}
