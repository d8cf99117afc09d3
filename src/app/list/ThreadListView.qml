import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tandor

// The conversations of the current mailbox: a header with title, count, filter and
// controls (or "Done" after a search), the Important and Other tabs of a split inbox,
// and the rows in date groups, or what an empty list says.
Item {
    id: root
    property var appModel
    // True while the reader stands beside the list: rows draw two lines.
    property bool narrowList: false

    // A press anywhere in the list, its header or its tabs takes the keys from a field
    // beside it, as the Ask pane's (the key router reads this): "j" then moves in the list.
    readonly property bool takesKeysOnPress: true

    readonly property var listState: info
    readonly property alias rows: rowsModel
    readonly property alias list: listView
    readonly property alias swipe: swipeTracker

    ListState { id: info; appModel: root.appModel }
    ThreadRows { id: rowsModel; appModel: root.appModel }
    SwipeTracker { id: swipeTracker; appModel: root.appModel }

    // The tracker watches the window only while the list is on screen.
    onVisibleChanged: visible ? swipeTracker.install(root) : swipeTracker.uninstall()
    onWindowChanged: if (visible) swipeTracker.install(root)
    Component.onCompleted: swipeTracker.install(root)
    Component.onDestruction: swipeTracker.uninstall()

    // Brings the selected row into view with the least scrolling.
    function showSelection() {
        const id = root.appModel ? root.appModel.selectedThreadID : "";
        if (id === "") return;
        const index = rowsModel.indexOf(id);
        if (index < 0) return;
        listView.forceLayout();  // rows that just changed height stand where they will be drawn
        listView.positionViewAtIndex(index, ListView.Contain);
    }
    Connections {
        target: root.appModel
        function onMailboxChanged() { swipeTracker.close(""); }
        function onSelectedThreadIDChanged() { root.showSelection(); }
    }
    // Rows change height when the reader opens or closes beside the list: the selected
    // row stays in view once they have.
    onNarrowListChanged: Qt.callLater(root.showSelection)

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // ---- header ----
        RowLayout {
            Layout.fillWidth: true
            Layout.preferredHeight: 50
            Layout.leftMargin: 20
            Layout.rightMargin: 12
            spacing: 9

            // The title and its count are placed together: a title too long for the header
            // (a long search) is cut, and the count always stands whole just after it, never
            // over it, however the layout around them was last worked out.
            Item {
                id: heading
                readonly property real countRoom: listCount.visible ? 9 + Math.ceil(listCount.implicitWidth) : 0
                Layout.minimumWidth: heading.countRoom
                // Whole pixels: a layout rounds a fractional width down, which would cut the text.
                Layout.maximumWidth: Math.ceil(listTitle.implicitWidth) + heading.countRoom
                Layout.fillWidth: true
                implicitWidth: Math.ceil(listTitle.implicitWidth) + heading.countRoom
                implicitHeight: listTitle.implicitHeight
                Text {
                    id: listTitle
                    objectName: "listTitle"
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.max(0, Math.min(Math.ceil(implicitWidth), heading.width - heading.countRoom))
                    text: info.title
                    textFormat: Text.PlainText
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                    color: Theme.primary
                    elide: Text.ElideRight
                }
                Text {
                    id: listCount
                    objectName: "listCount"
                    anchors.verticalCenter: parent.verticalCenter
                    x: listTitle.width + 9
                    visible: info.count >= 1
                    text: String(info.count)
                    font.pixelSize: 12
                    color: Theme.secondary
                }
            }
            Text {
                visible: info.filterLabel !== ""
                text: info.filterLabel
                font.pixelSize: 11
                font.weight: Font.Medium
                color: Theme.accent
            }
            ProgressRing {
                visible: info.backfillShown
                value: info.backfillValue
                size: 14
                ToolTip.visible: backfillHover.hovered
                ToolTip.text: info.backfillHelp
                HoverHandler { id: backfillHover }
            }
            Item { Layout.fillWidth: true; Layout.minimumWidth: 6 }

            AbstractButton {
                objectName: "searchDone"
                visible: info.isSearch
                focusPolicy: Qt.NoFocus
                contentItem: Text {
                    text: "Done"
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                    color: Theme.accent
                }
                background: null
                onClicked: info.openInbox()
            }

            // The control capsule: refresh, mark all read, filter.
            Item {
                visible: !info.isSearch
                implicitWidth: controls.implicitWidth + 6
                implicitHeight: controls.implicitHeight + 6
                GlassBackground { anchors.fill: parent; capsule: true; interactive: true }
                Row {
                    id: controls
                    anchors.centerIn: parent
                    Item {
                        width: 28
                        height: 28
                        // Only a check that takes a moment shows: the quick ones of an idle
                        // app (a server with nothing new, an attempt while offline) leave
                        // the button in place and start no animation.
                        DelayedSpinner {
                            id: listSyncSpinner
                            objectName: "listSyncSpinner"
                            anchors.centerIn: parent
                            visible: root.appModel ? root.appModel.isSyncing : false
                            ToolTip.visible: shown && syncHover.hovered
                            ToolTip.text: "Checking for mail\u2026"
                            HoverHandler { id: syncHover }
                        }
                        SymbolButton {
                            objectName: "refreshButton"
                            visible: !listSyncSpinner.shown
                            iconName: "arrow.clockwise"
                            help: "Check for mail"
                            size: 28
                            onClicked: root.appModel.refresh()
                        }
                    }
                    SymbolButton {
                        objectName: "markAllReadButton"
                        iconName: "envelope.open"
                        help: "Mark all as read"
                        size: 28
                        onClicked: confirmMarkAll.open()
                    }
                    AbstractButton {
                        id: filterButton
                        objectName: "filterButton"
                        width: 28
                        height: 28
                        focusPolicy: Qt.NoFocus
                        hoverEnabled: true
                        ToolTip.visible: hovered
                        ToolTip.delay: 600
                        ToolTip.text: "Filter this list"
                        background: null
                        contentItem: Item {
                            Symbol {
                                anchors.centerIn: parent
                                name: "line.3.horizontal.decrease"
                                size: 13
                                lineWidth: 2
                                color: root.appModel && root.appModel.listFilter !== "All Mail" ? Theme.accent : Theme.secondary
                            }
                        }
                        onClicked: filterMenu.popup(filterButton, 0, filterButton.height)
                        AppMenu {
                            id: filterMenu
                            Instantiator {
                                model: ["All Mail", "Unread", "Starred", "With Attachments"]
                                delegate: PlainMenuItem {
                                    required property string modelData
                                    text: modelData
                                    checkable: true
                                    checked: root.appModel ? root.appModel.listFilter === modelData : false
                                    onTriggered: root.appModel.setListFilterText(modelData)
                                }
                                onObjectAdded: (index, item) => filterMenu.insertItem(index, item)
                                onObjectRemoved: (index, item) => filterMenu.removeItem(item)
                            }
                        }
                    }
                }
            }
        }

        // What the search results may lack while older mail is still downloading.
        Text {
            objectName: "searchNote"
            visible: text !== ""
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            Layout.bottomMargin: 6
            text: info.isSearch && root.appModel ? root.appModel.searchNote : ""
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            font.pixelSize: 11
            color: Theme.secondary
        }

        // ---- tabs of a split inbox ----
        Item {
            objectName: "inboxTabs"
            visible: root.appModel ? root.appModel.isSplitInbox : false
            Layout.fillWidth: true
            Layout.preferredHeight: visible ? 32 + 10 : 0
            Item {
                anchors.fill: parent
                anchors.leftMargin: 12
                anchors.rightMargin: 12
                anchors.bottomMargin: 10
                GlassBackground { anchors.fill: parent; capsule: true }
                Row {
                    anchors.fill: parent
                    anchors.margins: 3
                    spacing: 4
                    Repeater {
                        model: ["Important", "Other"]
                        delegate: AbstractButton {
                            id: tab
                            required property string modelData
                            readonly property bool current: root.appModel ? root.appModel.tab === modelData : false
                            width: (parent.width - 4) / 2
                            height: 26
                            focusPolicy: Qt.NoFocus
                            onClicked: root.appModel.setTabText(modelData)
                            background: Rectangle {
                                radius: height / 2
                                color: tab.current ? Theme.withAlpha(Theme.primary, 0.11) : "transparent"
                            }
                            contentItem: Item {
                                Row {
                                    anchors.centerIn: parent
                                    spacing: 5
                                    Text {
                                        text: tab.modelData
                                        font.pixelSize: 12
                                        font.weight: tab.current ? Font.DemiBold : Font.Medium
                                        color: tab.current ? Theme.primary : Theme.secondary
                                    }
                                    Text {
                                        visible: !tab.current && root.appModel && root.appModel.otherTabCount >= 1
                                        text: root.appModel ? String(root.appModel.otherTabCount) : ""
                                        font.pixelSize: 10
                                        font.weight: Font.Bold
                                        color: Theme.accent
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: Theme.hairline
        }

        // ---- accounts in trouble, above the mail of those that are fine ----
        Rectangle {
            objectName: "noticeBanner"
            // Unless an empty list says it in their place.
            visible: info.notices.length > 0 && !(rowsModel.count === 0 && info.emptyByNotices)
            Layout.fillWidth: true
            Layout.preferredHeight: visible ? bannerNotices.implicitHeight + 20 : 0
            color: Theme.withAlpha("#ff9500", 0.08)
            AccountNotices {
                id: bannerNotices
                x: 20
                y: 10
                width: parent.width - 40
                appModel: root.appModel
                notices: info.notices
                onSignInRequested: (notice) => root.signInAgain(notice)
            }
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 1
                color: Theme.hairline
            }
        }

        // ---- rows or the empty state ----
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            EmptyListView {
                anchors.fill: parent
                visible: rowsModel.count === 0
                appModel: root.appModel
                listState: info
                onSignInRequested: (notice) => root.signInAgain(notice)
            }

            ListView {
                id: listView
                objectName: "threadList"
                anchors.fill: parent
                visible: rowsModel.count > 0
                clip: true
                // Notices above the rows come, go and wrap anew as the list narrows: the
                // selected row stays in view in what is left.
                onHeightChanged: Qt.callLater(root.showSelection)
                model: rowsModel.appModel ? rowsModel : null
                boundsBehavior: Flickable.StopAtBounds
                // Rows that scroll out are kept and given the rows that scroll in: making
                // and destroying a row's items costs more than a frame's drawing.
                reuseItems: true
                footer: Item { height: 8 }
                ScrollBar.vertical: ScrollBar {}
                // Scrolled to the end of the list, the next page of older conversations loads
                // (rows arriving at the end move nothing, so they never ask for more).
                onContentYChanged: if (atYEnd && count > 0 && root.appModel) root.appModel.loadNextPage()
                // The selection is the app model's: the view has no current row. A current
                // row's delegate stays alive out of sight, and rows that arrive above it
                // while the list is scrolled away leave it under a second header of its
                // date group (the view would make its first row current on every load).
                currentIndex: -1
                onCurrentIndexChanged: if (currentIndex !== -1) currentIndex = -1

                // A flick that stalls ends where it stands. Qt's list re-aims a flick whose end
                // moves as it lays out rows above the view at their real heights; on a busy
                // machine the re-aimed flick can stop a pixel short of the top and never end:
                // its scroll bar stays in sight, and new mail then lands above the view, out of
                // sight, as it does below a list scrolled down. Still for a moment while it
                // flicks, the list ends the flick, at its top or end when it stands that close.
                Timer {
                    id: stalledFlick
                    interval: 100
                    repeat: true
                    running: listView.flicking
                    property real at: NaN  // where the list stood at the last look
                    property int stillLooks: 0
                    onRunningChanged: {
                        at = NaN;
                        stillLooks = 0;
                    }
                    onTriggered: {
                        const still = listView.contentY === at && listView.verticalVelocity === 0;
                        at = listView.contentY;
                        stillLooks = still ? stillLooks + 1 : 0;
                        if (stillLooks < 2) return;
                        listView.cancelFlick();
                        const top = listView.originY;
                        const end = top + Math.max(0, listView.contentHeight - listView.height);
                        if (listView.contentY - top < 2) listView.contentY = top;
                        else if (end - listView.contentY < 2) listView.contentY = end;
                    }
                }

                // New mail above the rows in sight leaves them where they are. The view keeps
                // them in place itself, except where the first date group's header stands just
                // above the view, among the rows it keeps ready there: the header moves onto
                // the new row, and the rows in sight would jump up by its height.
                property string placeRow: ""  // a row in sight, and where it stood
                property real placeTop: 0
                function holdPlace() {
                    if (atYBeginning || placeRow !== "") return;
                    const row = itemAt(width / 2, contentY + height / 2);
                    if (!row || row.threadID === undefined || row.threadID === "") return;
                    placeRow = row.threadID;
                    placeTop = row.y - contentY;
                }
                function keepPlace() {
                    const id = placeRow;
                    placeRow = "";
                    const index = id !== "" ? rowsModel.indexOf(id) : -1;
                    if (index < 0) return;
                    forceLayout();
                    const row = itemAtIndex(index);
                    const moved = row ? row.y - contentY - placeTop : 0;
                    if (Math.abs(moved) >= 0.5) contentY += moved;
                }
                Connections {
                    target: rowsModel
                    function onRowsAboutToBeInserted() { listView.holdPlace(); }
                    function onRowsInserted() { Qt.callLater(listView.keepPlace); }
                }

                section.property: "groupTitle"
                section.criteria: ViewSection.FullString
                section.delegate: GroupHeader {
                    required property string section
                    width: ListView.view.width
                    title: section
                }

                delegate: SwipeableRow {
                    id: rowItem
                    required property var model
                    width: ListView.view.width
                    height: root.narrowList ? 54 : (Prefs.compact ? 30 : 36)
                    appModel: root.appModel
                    listState: info
                    tracker: swipeTracker
                    row: model
                    narrow: root.narrowList
                    selected: root.appModel ? (root.appModel.selectedThreadID !== "" && root.appModel.selectedThreadID === model.threadID) : false
                    onContextMenuRequested: (x, y) => {
                        // Owned by the list, not the row: a row's delegate may go while its menu is open.
                        const menu = menuComponent.createObject(root, { appModel: root.appModel, listState: info, row: rowItem.model });
                        menu.closed.connect(() => menu.destroy());
                        menu.popup(rowItem, x, y);
                    }
                }
            }
        }
    }

    Component {
        id: menuComponent
        ThreadMenu {}
    }

    // Sign In Again from the list: a new password in a sheet, or the browser's sign-in.
    property var signingIn: null  // the password account being given its new password
    onSigningInChanged: signingIn !== null ? passwordSheet.open() : passwordSheet.close()
    function signInAgain(notice) {
        if (notice.password) signingIn = { id: notice.accountID, email: notice.email };
        else root.appModel.signInAgain(notice.accountID);
    }
    PasswordSignInSheet {
        id: passwordSheet
        parent: Overlay.overlay
        anchors.centerIn: parent
        appModel: root.appModel
        account: root.signingIn
        onClosed: root.signingIn = null
    }

    AppDialog {
        id: confirmMarkAll
        objectName: "confirmMarkAll"
        anchors.centerIn: Overlay.overlay
        modal: true
        title: "Mark every conversation in this list as read?"
        footer: DialogButtonBox {
            Button {
                text: "Mark All as Read"
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
            Button {
                text: "Cancel"
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
        }
        onAccepted: root.appModel.markAllRead()
    }
}
