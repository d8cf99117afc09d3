import QtQuick
import QtQuick.Controls
import Tandor

// The context menu of one row. Most items first select the row's conversation, then act
// on the selection, so they act on the row that was clicked. Built afresh each time it
// opens, so the snooze times count from that moment.
AppMenu {
    id: root
    property var appModel
    property var listState
    property var row  // the row's values

    readonly property string threadID: row ? row.threadID : ""
    readonly property var now: new Date()

    function selectAnd(action) {
        appModel.selectThread(root.threadID);
        action();
    }

    PlainMenuItem {
        text: "Reply"
        onTriggered: root.listState.replyToThread(root.threadID)
    }
    PlainMenuItem {
        text: "Archive"
        onTriggered: root.selectAnd(() => root.appModel.archiveSelected())
    }
    PlainMenuItem {
        text: "Move to Trash"
        onTriggered: root.selectAnd(() => root.appModel.trashSelected())
    }
    MenuLine {}
    PlainMenuItem {
        text: root.row && root.row.unreadCount < 1 ? "Mark as Unread" : "Mark as Read"
        onTriggered: root.selectAnd(() => root.appModel.toggleReadSelected())
    }
    PlainMenuItem {
        text: root.row && root.row.flagged ? "Remove Star" : "Star"
        onTriggered: root.selectAnd(() => root.appModel.toggleStarSelected())
    }
    AppMenu {
        id: snoozeMenu
        title: "Snooze"
        Instantiator {
            model: Dates.snoozeChoices(root.now)
            delegate: PlainMenuItem {
                required property var modelData
                text: modelData.text
                onTriggered: root.listState.snooze(root.threadID, modelData.title)
            }
            onObjectAdded: (index, item) => snoozeMenu.insertItem(index, item)
            onObjectRemoved: (index, item) => snoozeMenu.removeItem(item)
        }
        MenuLine { visible: returnItem.visible; height: visible ? implicitHeight : 0 }
        PlainMenuItem {
            id: returnItem
            visible: root.row ? root.row.snoozed === true : false
            height: visible ? implicitHeight : 0
            text: "Return to Inbox Now"
            onTriggered: root.selectAnd(() => root.appModel.unsnoozeSelected())
        }
    }
    AppMenu {
        id: remindMenu
        title: "Remind Me if No Reply"
        Instantiator {
            model: Dates.reminderChoices()
            delegate: PlainMenuItem {
                required property var modelData
                text: "In " + modelData.label
                onTriggered: {
                    // The reminder is made by the model in the background; the selection stays.
                    root.appModel.remindIfNoReply(root.threadID, modelData.days);
                }
            }
            onObjectAdded: (index, item) => remindMenu.insertItem(index, item)
            onObjectRemoved: (index, item) => remindMenu.removeItem(item)
        }
    }
    MenuLine {}
    PlainMenuItem {
        readonly property bool offered: root.row !== undefined && root.row !== null && root.row.category === "updates"
                                        && !root.listState.senderUnsubscribed(root.row.fromEmail)
        visible: offered
        height: visible ? implicitHeight : 0
        text: "Unsubscribe from " + (root.row ? (root.row.fromName !== "" ? root.row.fromName : root.row.fromEmail) : "")
        onTriggered: root.appModel.unsubscribeThread(root.threadID, false)
    }
    PlainMenuItem {
        text: "Mark as Spam"
        onTriggered: root.listState.markSpam(root.threadID)
    }
}
