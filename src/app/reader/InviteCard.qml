import QtQuick
import QtQuick.Controls
import Tandor

// A calendar invitation in a message: a date leaf, the meeting's title, time, place and
// organiser, and the three answers. The answer recorded for the invitation's uid shows
// on every message that carries it.
Rectangle {
    id: root
    property var appModel
    property ModelRevision revision
    property var invite  // {uid, method, title, start, end, allDay, location, organizer {name, email}, attendees}
    property var messageID

    readonly property bool cancelled: !!root.invite && root.invite.method === "CANCEL"
    // An answer (a reply) or the user's own invitation: said, not asked.
    readonly property string statement: root.invite && root.invite.statement ? root.invite.statement : ""
    readonly property string answer: root.revision && root.invite ? root.revision.call("inviteAnswer", [root.invite.uid], "") : ""
    readonly property bool answering: root.revision && root.invite ? root.revision.call("isAnsweringInvite", [root.invite.uid], false) : false
    readonly property var answers: [
        { raw: "ACCEPTED", title: "Accept", symbol: "checkmark.circle", tint: "#28a745", word: "Accepted" },
        { raw: "TENTATIVE", title: "Maybe", symbol: "questionmark.circle", tint: "#28a745", word: "Maybe" },
        { raw: "DECLINED", title: "Decline", symbol: "xmark.circle", tint: "#e5383b", word: "Declined" }
    ]
    readonly property string when: root.invite ? Reader.inviteWhen(root.invite.start, root.invite.end, !!root.invite.allDay) : ""

    implicitHeight: Math.max(badge.height, details.implicitHeight) + 24
    radius: 12
    color: Theme.card
    border.width: 1
    border.color: Theme.hairline

    Rectangle {
        id: badge
        x: 12
        y: 12
        width: 44
        height: 46
        radius: 9
        clip: true
        color: Theme.withAlpha(Theme.primary, 0.08)
        Rectangle {
            id: band
            width: parent.width
            height: month.implicitHeight + 4
            color: "#e5383b"
            Text {
                id: month
                anchors.centerIn: parent
                text: root.invite ? Reader.monthBadge(root.invite.start) : ""
                textFormat: Text.PlainText
                font.pixelSize: 9
                font.bold: true
                color: "white"
            }
        }
        Text {
            anchors.top: band.bottom
            anchors.bottom: parent.bottom
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            text: root.invite ? Reader.dayOfMonth(root.invite.start) : ""
            textFormat: Text.PlainText
            font.pixelSize: 19
            font.weight: Font.DemiBold
            color: Theme.primary
        }
    }

    Column {
        id: details
        x: badge.x + badge.width + 12
        y: 12
        width: root.width - x - 12
        spacing: 3
        Text {
            width: parent.width
            text: root.invite ? root.invite.title : ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 14
            font.weight: Font.DemiBold
            color: Theme.primary
        }
        Text {
            text: root.when
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: Theme.secondary
        }
        Row {
            visible: !!root.invite && root.invite.location !== ""
            spacing: 4
            width: parent.width
            ReaderSymbol { name: "mappin.and.ellipse"; size: 12; color: Theme.secondary; anchors.verticalCenter: parent.verticalCenter }
            Text {
                width: parent.width - 16
                text: root.invite ? root.invite.location : ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: 12
                color: Theme.secondary
            }
        }
        Text {
            visible: !!root.invite && !!root.invite.organizer
            text: {
                if (!root.invite || !root.invite.organizer) return "";
                const o = root.invite.organizer;
                const count = root.invite.attendees ? root.invite.attendees.length : 0;
                return "From " + (o.name !== "" ? o.name : o.email) + (count >= 2 ? " · " + count + " invited" : "");
            }
            textFormat: Text.PlainText
            font.pixelSize: 11
            color: Theme.withAlpha(Theme.secondary, 0.7)
        }
        Row {
            visible: root.cancelled
            topPadding: 4
            spacing: 5
            ReaderSymbol { name: "xmark.circle"; size: 12; lineWidth: 2.2; color: "#e5383b"; anchors.verticalCenter: parent.verticalCenter }
            Text { text: "This meeting was cancelled"; textFormat: Text.PlainText; font.pixelSize: 12; font.weight: Font.DemiBold; color: "#e5383b" }
        }
        Row {
            visible: root.statement !== ""
            topPadding: 4
            spacing: 5
            ReaderSymbol { name: "checkmark.circle"; size: 12; color: Theme.secondary; anchors.verticalCenter: parent.verticalCenter }
            Text { objectName: "inviteStatement"; text: root.statement; textFormat: Text.PlainText; font.pixelSize: 12; font.weight: Font.DemiBold; color: Theme.secondary }
        }
        Row {
            objectName: "inviteAnswers"
            visible: !root.cancelled && root.statement === ""
            topPadding: 5
            spacing: 7
            BusyIndicator { visible: root.answering; running: visible; implicitWidth: 16; implicitHeight: 16; padding: 0 }
            Repeater {
                model: root.answering ? [] : root.answers
                delegate: AbstractButton {
                    required property var modelData
                    readonly property bool chosen: root.answer === modelData.raw
                    objectName: "inviteAnswer_" + modelData.raw
                    hoverEnabled: true
                    implicitWidth: answerRow.implicitWidth + 22
                    implicitHeight: answerRow.implicitHeight + 10
                    onClicked: root.revision.invoke("respondToInvite", [modelData.raw, root.messageID])
                    background: GlassBackground { capsule: true; interactive: true; tint: chosen ? Theme.withAlpha(modelData.tint, 0.8 / 0.85) : undefined }
                    contentItem: Item {
                        Row {
                            id: answerRow
                            anchors.centerIn: parent
                            spacing: 5
                            ReaderSymbol { name: chosen ? "checkmark" : modelData.symbol; size: 12; color: chosen ? "white" : Theme.primary; anchors.verticalCenter: parent.verticalCenter }
                            Text { text: modelData.title; textFormat: Text.PlainText; font.pixelSize: 12; font.weight: Font.DemiBold; color: chosen ? "white" : Theme.primary }
                        }
                    }
                }
            }
            Text {
                visible: !root.answering && root.answer !== ""
                anchors.verticalCenter: parent.verticalCenter
                text: {
                    for (const a of root.answers) if (a.raw === root.answer) return "You answered: " + a.word;
                    return "";
                }
                textFormat: Text.PlainText
                font.pixelSize: 11
                color: Theme.secondary
            }
        }
    }
}
