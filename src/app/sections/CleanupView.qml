import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tandor

// The inbox clean-up: the senders filling the inbox, biggest first, with archiving,
// unsubscribing and muting for each; automatic archiving at the bottom.
Item {
    id: root
    objectName: "cleanupView"

    CleanupSection {
        id: section
        objectName: "cleanupSection"
        appModel: Shell.model
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        SectionBar {
            Layout.fillWidth: true
            title: "Cleanup"
            detail: section.detail
            SegmentedPicker {
                objectName: "automatedPicker"
                entries: [{ title: "Newsletters and automated", value: true }, { title: "Everyone", value: false }]
                current: section.automatedOnly
                onPicked: (value) => section.automatedOnly = value
            }
        }
        Hairline { Layout.fillWidth: true }
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            EmptyState {
                visible: section.shown.length === 0
                anchors.fill: parent
                icon: section.loaded ? "checkmark.circle" : "arrow.triangle.2.circlepath"
                title: section.loaded ? "Nothing to clear" : "Counting your inbox\u2026"
                detail: section.loaded ? "No sender is piling up in your inbox." : ""
            }
            ListView {
                objectName: "senderList"
                visible: section.shown.length > 0
                anchors.fill: parent
                clip: true
                topMargin: 4
                bottomMargin: 4
                model: section.shown
                ScrollBar.vertical: ScrollBar {}
                delegate: Column {
                    id: senderRow
                    required property var modelData
                    width: ListView.view.width
                    RowLayout {
                        width: parent.width
                        height: implicitHeight + 20
                        spacing: 12
                        Item { Layout.preferredWidth: 6 }
                        Avatar { name: senderRow.modelData.name; email: senderRow.modelData.email; size: 34 }
                        ColumnLayout {
                            spacing: 3
                            RowLayout {
                                spacing: 7
                                Text {
                                    text: senderRow.modelData.display
                                    textFormat: Text.PlainText
                                    font.pixelSize: 14
                                    font.weight: Font.DemiBold
                                    color: Theme.primary
                                    elide: Text.ElideRight
                                    Layout.maximumWidth: 320
                                }
                                Text {
                                    text: senderRow.modelData.email
                                    textFormat: Text.PlainText
                                    font.pixelSize: 12
                                    color: Theme.withAlpha(Theme.primary, 0.45)
                                    elide: Text.ElideRight
                                    Layout.maximumWidth: 260
                                }
                                Row {
                                    objectName: "skipsInbox"
                                    visible: senderRow.modelData.muted
                                    spacing: 3
                                    Item {  // a bell struck through
                                        anchors.verticalCenter: parent.verticalCenter
                                        width: 11
                                        height: 11
                                        Icon { anchors.fill: parent; name: "bell"; size: 11; color: Theme.secondary }
                                        Rectangle {
                                            anchors.centerIn: parent
                                            width: 14
                                            height: 1.3
                                            rotation: 45
                                            color: Theme.secondary
                                        }
                                    }
                                    Text {
                                        text: "Skips inbox"
                                        textFormat: Text.PlainText
                                        font.pixelSize: 11
                                        font.weight: Font.Medium
                                        color: Theme.secondary
                                    }
                                }
                            }
                            RowLayout {
                                spacing: 8
                                Rectangle {
                                    Layout.preferredWidth: 120
                                    Layout.preferredHeight: 5
                                    radius: 2.5
                                    color: Theme.withAlpha(Theme.primary, 0.08)
                                    Rectangle {
                                        objectName: "volumeFill"
                                        height: parent.height
                                        radius: 2.5
                                        width: Math.max(parent.width * senderRow.modelData.count / section.top, 4)
                                        color: Theme.withAlpha(Prefs.accentColor, 0.7)
                                    }
                                }
                                Text {
                                    text: senderRow.modelData.counts + " \u00b7 last " + Dates.shortDate(senderRow.modelData.latest, new Date())
                                    textFormat: Text.PlainText
                                    font.pixelSize: 12
                                    color: Theme.secondary
                                }
                            }
                        }
                        Item { Layout.fillWidth: true; Layout.minimumWidth: 10 }
                        BusyIndicator {
                            visible: senderRow.modelData.busy
                            running: visible
                            Layout.preferredWidth: 18
                            Layout.preferredHeight: 18
                        }
                        GlassButton {
                            visible: !senderRow.modelData.busy && senderRow.modelData.canUnsubscribe
                            text: "Unsubscribe"
                            ToolTip.visible: hovered
                            ToolTip.text: "Leave this list and archive what they sent"
                            ToolTip.delay: 600
                            onClicked: section.unsubscribe(senderRow.modelData.key)
                        }
                        GlassButton {
                            objectName: "archiveAll"
                            visible: !senderRow.modelData.busy
                            text: "Archive All"
                            prominent: true
                            onClicked: section.confirm(senderRow.modelData.key)
                        }
                        IconButton {
                            visible: !senderRow.modelData.busy
                            iconName: "ellipsis"
                            size: 26
                            onClicked: senderMenu.popup()
                            AppMenu {
                                id: senderMenu
                                PlainMenuItem {
                                    text: senderRow.modelData.muted ? "Let Their Mail Into the Inbox Again" : "Keep Their Mail Out of the Inbox"
                                    onTriggered: section.mute(senderRow.modelData.key, !senderRow.modelData.muted)
                                }
                                PlainMenuItem {
                                    text: "Show Their Emails"
                                    onTriggered: section.showEmails(senderRow.modelData.key)
                                }
                            }
                        }
                        Item { Layout.preferredWidth: 6 }
                    }
                    Hairline {
                        x: 62
                        width: parent.width - 62
                        opacity: 0.6
                    }
                }
            }
        }
        Hairline { Layout.fillWidth: true }
        AutoArchiveBar { Layout.fillWidth: true }
    }

    AppDialog {
        id: confirmDialog
        objectName: "archiveConfirm"
        anchors.centerIn: parent
        modal: true
        visible: section.confirming !== undefined && section.confirming !== null
        header: Text {
            objectName: "archiveConfirmTitle"
            padding: 16
            bottomPadding: 0
            text: confirmDialog.visible ? section.confirming.title : ""
            textFormat: Text.PlainText
            font.pixelSize: 14
            font.weight: Font.DemiBold
            color: Theme.primary
            wrapMode: Text.Wrap
        }
        standardButtons: Dialog.Cancel
        onRejected: section.cancelConfirm()
        onClosed: section.cancelConfirm()
        contentItem: ColumnLayout {
            spacing: 12
            Text {
                Layout.maximumWidth: 360
                text: "They move from the inbox to Archive. Nothing is deleted, and you can undo for a few seconds."
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 13
                color: Theme.primary
            }
            GlassButton {
                objectName: "confirmArchive"
                Layout.alignment: Qt.AlignRight
                text: "Archive All"
                prominent: true
                onClicked: section.archiveConfirmed()
            }
        }
    }
}
