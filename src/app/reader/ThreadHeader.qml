import QtQuick
import Tandor

// A conversation's header: the subject, then the account (with two accounts or more),
// the triage chip, the tags and the unsubscribe control.
Column {
    id: root
    property var appModel
    property var thread
    property ModelRevision revision

    spacing: 8

    readonly property var accounts: root.appModel && root.appModel.accounts ? root.appModel.accounts : []
    readonly property var account: {
        if (!root.thread) return null;
        for (const a of root.accounts) if (a.id === root.thread.accountID) return a;
        return null;
    }
    readonly property var triage: root.thread ? root.thread.triage : null
    readonly property bool hasUnsubscribe: {
        const m = root.appModel;
        if (!m || !root.thread) return false;
        if (root.revision) root.revision.value;
        return m.unsubscribeOptions[root.thread.id] !== undefined;
    }

    TextEdit {
        width: root.width
        text: root.thread && root.thread.subject !== "" ? root.thread.subject : "(no subject)"
        textFormat: TextEdit.PlainText
        readOnly: true
        selectByMouse: true
        wrapMode: TextEdit.Wrap
        font.pixelSize: 20
        font.weight: Font.DemiBold
        color: Theme.primary
        selectionColor: Theme.withAlpha(Theme.accent, 0.35)
        selectedTextColor: Theme.primary
    }
    Flow {
        width: root.width
        spacing: 8
        Row {
            visible: root.accounts.length >= 2 && root.account !== null
            spacing: 5
            AccountBadge {
                anchors.verticalCenter: parent.verticalCenter
                size: 14
                label: root.account ? root.account.label : undefined
                email: root.account ? root.account.email : ""
                colorIndex: root.account ? root.account.colorIndex : 0
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: root.account ? root.account.title : ""
                textFormat: Text.PlainText
                font.pixelSize: 11
                color: Theme.secondary
            }
        }
        TriageChip {
            visible: !!root.triage && root.triage.label !== "noise"
            triage: root.triage
        }
        Repeater {
            model: root.triage && root.triage.tags ? root.triage.tags : []
            delegate: TagChip { required property var modelData; tag: modelData }
        }
        Loader {
            active: root.hasUnsubscribe
            visible: active
            sourceComponent: UnsubscribeButton { appModel: root.appModel; thread: root.thread; revision: root.revision }
        }
    }
}
