import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tandor

// The narrow column at the window's left edge: the sections, one button per account when
// there are several, and at the bottom the sync status, the appearance and the settings menu.
Item {
    id: root
    property var appModel

    readonly property var sections: [
        { id: "mail", icon: "tray", title: "Mail" },
        { id: "contacts", icon: "person.crop.rectangle.stack", title: "Contacts" },
        { id: "notes", icon: "note.text", title: "Notes" },
        { id: "templates", icon: "text.badge.plus", title: "Templates" },
        { id: "calendar", icon: "calendar", title: "Calendar" },
        { id: "files", icon: "paperclip", title: "Files" },
        { id: "cleanup", icon: "wand.and.stars", title: "Cleanup" }
    ]
    readonly property var themes: [
        { id: "system", icon: "circle.lefthalf.filled" },
        { id: "light", icon: "sun.max" },
        { id: "dark", icon: "moon" }
    ]
    readonly property var accounts: appModel ? appModel.accounts : []

    implicitWidth: 56

    ColumnLayout {
        anchors.fill: parent
        anchors.topMargin: 6
        anchors.bottomMargin: 12
        spacing: 6

        // ---- sections ----
        Item {
            Layout.alignment: Qt.AlignHCenter
            implicitWidth: sectionColumn.implicitWidth + 8
            implicitHeight: sectionColumn.implicitHeight + 8
            GlassBackground { anchors.fill: parent; capsule: true }
            Column {
                id: sectionColumn
                anchors.centerIn: parent
                spacing: 4
                Repeater {
                    model: root.sections
                    delegate: SymbolButton {
                        required property var modelData
                        objectName: "section_" + modelData.id
                        iconName: modelData.icon
                        help: modelData.title
                        size: 34
                        active: root.appModel ? root.appModel.section === modelData.id : false
                        onClicked: root.appModel.section = modelData.id;
                    }
                }
            }
        }

        // ---- accounts, when there are several ----
        Rectangle {
            visible: root.accounts.length >= 2
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 4
            Layout.bottomMargin: 4
            Layout.preferredWidth: 26
            Layout.preferredHeight: 1
            color: Theme.hairline
        }
        Repeater {
            model: root.accounts.length >= 2 ? root.accounts : []
            delegate: AbstractButton {
                id: accountButton
                required property var modelData
                readonly property bool chosen: root.appModel ? root.appModel.accountFilter === modelData.id : false
                readonly property int unread: root.appModel && root.appModel.unreadCounts[modelData.id] !== undefined
                                              ? root.appModel.unreadCounts[modelData.id] : 0
                objectName: "account_" + modelData.id
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 34
                Layout.preferredHeight: 34
                focusPolicy: Qt.NoFocus
                hoverEnabled: true
                background: null
                ToolTip.visible: hovered
                ToolTip.delay: 600
                ToolTip.text: modelData.email + " \u00B7 " + MailViews.providerTitle(modelData.provider)
                onClicked: {
                    if (root.appModel.section !== "mail") root.appModel.section = "mail";
                    root.appModel.setAccountFilterText(chosen ? "" : modelData.id);
                }
                contentItem: Item {
                    AccountBadge {
                        id: badge
                        anchors.centerIn: parent
                        label: accountButton.modelData.label
                        email: accountButton.modelData.email
                        colorIndex: accountButton.modelData.colorIndex
                        size: 26
                    }
                    ProviderMark {
                        x: badge.x + badge.width - width / 2 + 5 - 7
                        y: badge.y + badge.height - height / 2 + 5 - 7
                        provider: accountButton.modelData.provider
                        size: 14
                    }
                    Rectangle {
                        anchors.fill: badge
                        anchors.margins: -3
                        radius: 9
                        color: "transparent"
                        border.width: accountButton.chosen ? 2 : 0
                        border.color: Theme.accent
                    }
                    Rectangle {
                        visible: accountButton.unread >= 1
                        x: badge.x + badge.width - width / 2 + 8 - 4
                        y: badge.y - height / 2 - 6 + 4
                        width: unreadText.implicitWidth + 7
                        height: unreadText.implicitHeight + 2
                        radius: height / 2
                        color: Theme.accent
                        Text {
                            id: unreadText
                            anchors.centerIn: parent
                            text: accountButton.unread < 100 ? String(accountButton.unread) : "99+"
                            font.pixelSize: 8
                            font.weight: Font.Bold
                            color: "white"
                        }
                    }
                }
            }
        }

        Item { Layout.fillHeight: true; Layout.minimumHeight: 8 }

        // ---- sync status ----
        AbstractButton {
            id: status
            objectName: "syncStatus"
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 34
            Layout.preferredHeight: 34
            focusPolicy: Qt.NoFocus
            hoverEnabled: true
            readonly property string detail: root.appModel ? root.appModel.statusDetail : ""
            readonly property bool syncing: root.appModel ? root.appModel.isSyncing : false
            // The mark shows how the last check ended: an offline account's retries pass
            // through a check without an error and must not flash the all-clear mark. Read
            // from the model itself, which has every value in place before it announces
            // any, so the mark never passes through a stale one either.
            property string settledDetail: ""
            function settle() {
                if (!syncing) settledDetail = root.appModel ? root.appModel.statusDetail : "";
            }
            onSyncingChanged: settle()
            onDetailChanged: settle()
            Component.onCompleted: settle()
            readonly property var backfill: root.appModel ? root.appModel.backfill : undefined
            ToolTip.visible: hovered
            ToolTip.delay: 600
            ToolTip.text: detail !== "" ? detail : (root.appModel ? root.appModel.statusLine : "") + ". Click to check for mail."
            onClicked: root.appModel.refresh()
            background: GlassBackground { capsule: true; interactive: true }
            contentItem: Item {
                // As the list's: a quick check leaves the status mark in place.
                DelayedSpinner {
                    id: railSyncSpinner
                    objectName: "railSyncSpinner"
                    anchors.centerIn: parent
                    visible: status.syncing
                }
                ProgressRing {
                    anchors.centerIn: parent
                    visible: !railSyncSpinner.shown && status.backfill !== undefined && status.backfill !== null
                    value: visible ? (status.backfill.total === 0 ? 1 : status.backfill.downloaded / status.backfill.total) : 0
                    size: 16
                }
                Symbol {
                    objectName: "syncStatusMark"
                    anchors.centerIn: parent
                    visible: !railSyncSpinner.shown && (status.backfill === undefined || status.backfill === null)
                    name: status.settledDetail !== "" ? "exclamationmark.icloud" : "checkmark.icloud"
                    size: 14
                    color: status.settledDetail !== "" ? "#ff9500" : Theme.secondary
                }
            }
        }

        // ---- appearance ----
        Item {
            Layout.alignment: Qt.AlignHCenter
            implicitWidth: themeColumn.implicitWidth + 6
            implicitHeight: themeColumn.implicitHeight + 6
            GlassBackground { anchors.fill: parent; capsule: true }
            Column {
                id: themeColumn
                anchors.centerIn: parent
                spacing: 2
                Repeater {
                    model: root.themes
                    delegate: AbstractButton {
                        id: themeButton
                        required property var modelData
                        readonly property bool current: Prefs.theme === modelData.id
                        objectName: "theme_" + modelData.id
                        width: 26
                        height: 24
                        focusPolicy: Qt.NoFocus
                        hoverEnabled: true
                        ToolTip.visible: hovered
                        ToolTip.delay: 600
                        ToolTip.text: modelData.id.charAt(0).toUpperCase() + modelData.id.slice(1) + " appearance"
                        onClicked: Prefs.theme = modelData.id
                        background: Rectangle {
                            anchors.centerIn: parent
                            width: 24
                            height: 24
                            radius: 12
                            color: themeButton.current ? Theme.withAlpha(Theme.primary, 0.14) : "transparent"
                        }
                        contentItem: Item {
                            Symbol {
                                anchors.centerIn: parent
                                name: themeButton.modelData.icon
                                size: 12
                                color: themeButton.current ? Theme.primary : Theme.withAlpha(Theme.secondary, 0.7)
                            }
                        }
                    }
                }
            }
        }

        // ---- settings menu ----
        AbstractButton {
            id: settingsButton
            objectName: "settingsMenuButton"
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 34
            Layout.preferredHeight: 34
            focusPolicy: Qt.NoFocus
            hoverEnabled: true
            ToolTip.visible: hovered && !settingsMenu.visible
            ToolTip.delay: 600
            ToolTip.text: "Settings and more"
            background: null
            contentItem: Item {
                Symbol {
                    anchors.centerIn: parent
                    name: "gearshape"
                    size: 15
                    color: Theme.secondary
                }
            }
            onClicked: settingsMenu.popup(settingsButton, settingsButton.width, 0)
            AppMenu {
                id: settingsMenu
                objectName: "settingsMenu"
                PlainMenuItem { text: "Settings\u2026"; onTriggered: root.appModel.openSettings("") }
                PlainMenuItem { text: "Add Account\u2026"; onTriggered: root.appModel.showingAccountSetup = true }
                MenuLine {}
                PlainMenuItem { text: "Check for Mail"; onTriggered: root.appModel.refresh() }
                PlainMenuItem { text: "Triage Inbox Now"; onTriggered: root.appModel.runTriageIfNeeded(true) }
                PlainMenuItem { text: "Keyboard Shortcuts"; onTriggered: root.appModel.showingShortcuts = true }
            }
        }
    }
}
