import QtQuick
import QtQuick.Controls
import Tandor

// Stops mail from the thread's sender: counts the sender's inbox threads, asks in one
// sentence what will happen, and hands the choice to the app model. Once the sender is
// unsubscribed it is a plain badge.
Item {
    id: root
    property var appModel
    property var thread
    property ModelRevision revision
    property bool confirming: false
    property int fromSender: 0

    readonly property string sender: root.thread ? root.thread.from.email : ""
    readonly property string senderName: root.thread && root.thread.from.name !== "" ? root.thread.from.name : root.sender
    readonly property bool unsubscribed: {
        if (root.revision) root.revision.value;
        const m = root.appModel;
        if (!m) return false;
        return m.unsubscribedSenders.indexOf(root.sender.toLowerCase()) >= 0;
    }
    readonly property bool working: {
        if (root.revision) root.revision.value;
        return !!root.appModel && !!root.thread && root.appModel.isUnsubscribing(root.thread.id);
    }
    readonly property var options: {
        if (root.revision) root.revision.value;
        const m = root.appModel;
        if (!m || !root.thread) return null;
        return m.unsubscribeOptions[root.thread.id] || null;
    }
    // The dialog's one sentence for the way the sender offers to unsubscribe.
    readonly property string message: {
        const o = root.options;
        if (!o) return "";
        if (o.oneClick) return "Tandor asks " + root.sender + " to stop sending to you. It takes a moment and needs nothing else.";
        if (o.mailto) return "Tandor sends an unsubscribe email to " + (o.mailto.address || o.mailto) + " from your account.";
        return "This sender needs you to confirm on their website. Tandor opens the page in your browser.";
    }

    implicitWidth: root.unsubscribed ? badge.implicitWidth : button.implicitWidth
    implicitHeight: root.unsubscribed ? badge.implicitHeight : button.implicitHeight

    function press() {
        const m = root.appModel;
        const done = (count) => { root.fromSender = count; root.confirming = true; };
        if (m) m.inboxThreadCount(root.sender, root.thread.accountID, done);
        else done(0);
    }

    GlassBackground {
        id: badge
        visible: root.unsubscribed
        capsule: true
        implicitWidth: badgeRow.implicitWidth + 20
        implicitHeight: badgeRow.implicitHeight + 8
        Row {
            id: badgeRow
            anchors.centerIn: parent
            spacing: 5
            ReaderSymbol { name: "checkmark.circle.fill"; size: 12; color: "#28a745"; anchors.verticalCenter: parent.verticalCenter }
            Text { text: "Unsubscribed"; textFormat: Text.PlainText; font.pixelSize: 12; font.weight: Font.DemiBold; color: "#28a745" }
        }
    }

    AbstractButton {
        id: button
        visible: !root.unsubscribed
        enabled: !root.working
        hoverEnabled: true
        implicitWidth: row.implicitWidth + 20
        implicitHeight: row.implicitHeight + 8
        ToolTip.visible: hovered
        ToolTip.text: "Stop getting these emails"
        ToolTip.delay: 600
        onClicked: root.press()
        background: GlassBackground { capsule: true; interactive: true }
        contentItem: Item {
            Row {
                id: row
                anchors.centerIn: parent
                spacing: 5
                BusyIndicator {
                    visible: root.working
                    running: visible
                    implicitWidth: 12
                    implicitHeight: 12
                    padding: 0
                    anchors.verticalCenter: parent.verticalCenter
                }
                ReaderSymbol { visible: !root.working; name: "envelope.badge.minus"; size: 12; color: "#d7263d"; anchors.verticalCenter: parent.verticalCenter }
                Text { text: "Unsubscribe"; textFormat: Text.PlainText; font.pixelSize: 12; font.weight: Font.DemiBold; color: "#d7263d" }
            }
        }
    }

    AppDialog {
        id: dialog
        objectName: "unsubscribeDialog"
        visible: root.confirming
        onClosed: root.confirming = false
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        width: 380
        title: "Unsubscribe from " + root.senderName + "?"
        contentItem: Column {
            spacing: 14
            Text {
                width: 340
                text: root.message
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 13
                color: Theme.primary
            }
            Column {
                spacing: 8
                GlassButton {
                    text: "Unsubscribe"
                    prominent: true
                    onClicked: { dialog.close(); root.appModel.unsubscribeThread(root.thread.id, false); }
                }
                GlassButton {
                    visible: root.fromSender >= 2
                    text: "Unsubscribe and Archive All " + root.fromSender
                    onClicked: { dialog.close(); root.appModel.unsubscribeThread(root.thread.id, true); }
                }
            }
        }
    }
}
