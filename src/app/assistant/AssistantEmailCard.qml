import QtQuick
import QtQuick.Controls
import Tandor

// An e-mail the Ask agent proposes, as it would go out, with Send (or Schedule), Edit
// and Discard; once acted on, a one-line status.
Rectangle {
    id: root
    property var appModel
    property ModelRevision revision
    property var email  // {id, to: [{name, email}], cc, subject, body, sendAt, cutNote}
    property var state: ({ kind: "waiting" })  // {kind, date}
    property string exchange

    function full(a) { return a.name && a.name !== "" ? a.name + " <" + a.email + ">" : a.email; }
    readonly property var status: {
        const k = root.state ? root.state.kind : "waiting";
        if (k === "scheduled") return { text: "Scheduled for " + Dates.full(root.state.date), symbol: "clock.fill", color: Theme.accent };
        if (k === "sent") return { text: "Sent", symbol: "paperplane.fill", color: "#28a745" };
        if (k === "discarded") return { text: "Discarded", symbol: "xmark.circle", color: Theme.secondary };
        if (k === "edited") return { text: "Opened in the composer", symbol: "square.and.pencil", color: Theme.secondary };
        return null;
    }
    readonly property bool scheduled: !!root.email && !!root.email.sendAt

    implicitHeight: content.implicitHeight + 26
    radius: 12
    color: Theme.card
    border.width: 1
    border.color: Theme.hairline

    Column {
        id: content
        x: 13
        y: 13
        width: root.width - 26
        spacing: 9

        Column {
            width: parent.width
            spacing: 3
            // Copies show on a row of their own: the reader sees who is asked and who is told.
            Repeater {
                model: {
                    const e = root.email;
                    const rows = [{ label: "To", text: e ? (e.to || []).map(root.full).join(", ") : "", bold: false }];
                    if (e && e.cc && e.cc.length > 0) rows.push({ label: "Cc", text: e.cc.map(root.full).join(", "), bold: false });
                    rows.push({ label: "Subject", text: e && e.subject !== "" ? e.subject : "(no subject)", bold: true });
                    return rows;
                }
                delegate: Row {
                    required property var modelData
                    spacing: 6
                    Text { width: 50; text: modelData.label; textFormat: Text.PlainText; font.pixelSize: 12; color: Theme.secondary }
                    Text {
                        width: content.width - 56
                        text: modelData.text
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                        font.pixelSize: 13
                        font.weight: modelData.bold ? Font.DemiBold : Font.Normal
                        color: Theme.primary
                    }
                }
            }
        }
        Rectangle { width: parent.width; height: 1; color: Theme.withAlpha(Theme.primary, 0.045) }
        // Laid out a part at a time, as a long answer is: a long body does not hold the window.
        StreamedTextView {
            objectName: "proposedBody"
            width: parent.width
            text: root.email ? root.email.body : ""
            markdown: false
            partName: "proposedBodyPart"
            pixelSize: 13
            lineHeight: 1.25
            opacity: root.state && root.state.kind === "discarded" ? 0.5 : 1
        }
        Text {
            visible: text !== ""
            width: parent.width
            text: root.email && root.email.cutNote ? root.email.cutNote : ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 12
            color: Theme.secondary
        }
        Row {
            visible: root.status !== null
            spacing: 5
            ReaderSymbol { name: root.status ? root.status.symbol : ""; size: 12; color: root.status ? root.status.color : "transparent"; anchors.verticalCenter: parent.verticalCenter }
            Text { text: root.status ? root.status.text : ""; textFormat: Text.PlainText; font.pixelSize: 12; font.weight: Font.DemiBold; color: root.status ? root.status.color : "transparent" }
        }
        Item {
            visible: root.status === null
            width: parent.width
            implicitHeight: actions.implicitHeight
            Row {
                id: actions
                spacing: 8
                GlassButton {
                    prominent: true
                    text: root.scheduled ? "Schedule" : "Send"
                    symbol: root.scheduled ? "clock" : "paperplane.fill"
                    onClicked: root.revision.invoke("sendProposed", [root.email.id, root.exchange])
                }
                GlassButton {
                    text: "Edit"
                    onClicked: root.revision.invoke("editProposed", [root.email.id, root.exchange])
                }
                AbstractButton {
                    anchors.verticalCenter: parent.verticalCenter
                    implicitWidth: discard.implicitWidth + 8
                    implicitHeight: discard.implicitHeight
                    onClicked: root.revision.invoke("discardProposed", [root.email.id, root.exchange])
                    background: Item {}
                    contentItem: Text { id: discard; text: "Discard"; textFormat: Text.PlainText; font.pixelSize: 13; color: Theme.secondary; horizontalAlignment: Text.AlignHCenter }
                }
            }
            Text {
                visible: root.scheduled
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: root.scheduled ? "Sends " + Dates.full(root.email.sendAt) : ""
                textFormat: Text.PlainText
                font.pixelSize: 11
                color: Theme.secondary
            }
        }
    }
}
