import QtQuick
import QtQuick.Controls
import Tandor

// One question and answer of the Ask pane: the question, then the agent at work (its
// progress and a spinner), its failure, or its result (actions taken, proposed e-mails,
// the answer and the conversations it drew on).
Column {
    id: root
    property var appModel
    property ModelRevision revision
    property var exchange  // {id, question, progress, answer, hasAnswer, sources, error, emails, emailStates, done}

    spacing: 10

    readonly property bool answered: !!root.exchange && (root.exchange.hasAnswer !== undefined ? root.exchange.hasAnswer
                                                                                               : root.exchange.answer !== undefined && root.exchange.answer !== null)
    readonly property bool failed: !root.answered && !!root.exchange && !!root.exchange.error
    readonly property var progress: root.exchange && root.exchange.progress ? root.exchange.progress : []

    Item {
        width: root.width
        implicitHeight: bubble.height
        Rectangle {
            id: bubble
            anchors.right: parent.right
            width: Math.min(question.implicitWidth, root.width * 0.8 - 26) + 26
            height: question.implicitHeight + 16
            radius: 13
            color: Theme.withAlpha(Theme.accent, 0.16)
            Text {
                id: question
                x: 13
                y: 8
                width: parent.width - 26
                text: root.exchange ? root.exchange.question : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 14
                font.weight: Font.DemiBold
                color: Theme.primary
            }
        }
    }

    // The result.
    Repeater {
        model: root.answered && root.exchange.done ? root.exchange.done : []
        delegate: StatusLine { required property var modelData; symbol: "checkmark.circle.fill"; text: modelData }
    }
    Repeater {
        model: root.answered && root.exchange.emails ? root.exchange.emails : []
        delegate: AssistantEmailCard {
            required property var modelData
            width: root.width
            appModel: root.appModel
            revision: root.revision
            email: modelData
            exchange: root.exchange.id
            state: root.exchange.emailStates && root.exchange.emailStates[modelData.id] ? root.exchange.emailStates[modelData.id] : ({ kind: "waiting" })
        }
    }
    // An answer that came back with nothing at all says so, rather than leaving the
    // question alone on screen.
    StatusLine {
        objectName: "emptyAnswer"
        visible: root.answered && !root.exchange.answer && !(root.exchange.done && root.exchange.done.length > 0)
                 && !(root.exchange.emails && root.exchange.emails.length > 0)
        symbol: "exclamationmark.triangle"
        text: "Claude sent an empty answer. Try asking again."
    }
    // A long answer fills in over a few frames instead of holding the window up. The text
    // follows the answer, not whether the pane is on screen: a pane that comes back shows
    // its answer as it was, instead of laying it out again from the top.
    StreamedTextView {
        objectName: "answerText"
        visible: root.answered && !!root.exchange.answer
        width: root.width
        text: root.answered && root.exchange.answer ? root.exchange.answer : ""
        lineHeight: 1.25
        pixelSize: 14
        onLinkActivated: (link) => MessageWeb.openLink(link)
    }
    Column {
        visible: root.answered && !!root.exchange.sources && root.exchange.sources.length > 0
        width: root.width
        spacing: 4
        Text { text: "FROM THESE CONVERSATIONS"; textFormat: Text.PlainText; font.pixelSize: 10; font.weight: Font.DemiBold; color: Theme.secondary }
        Repeater {
            model: root.answered && root.exchange.sources ? root.exchange.sources : []
            delegate: AbstractButton {
                id: source
                required property var modelData
                width: root.width
                implicitHeight: sourceRow.implicitHeight + 14
                hoverEnabled: true
                onClicked: {
                    const m = root.appModel;
                    if (m) m.openThread(modelData.thread.threadID);
                }
                background: Rectangle { radius: 9; color: source.hovered ? Theme.withAlpha(Theme.primary, 0.08) : Theme.card }
                contentItem: Item {
                    Row {
                        id: sourceRow
                        x: 10
                        anchors.verticalCenter: parent.verticalCenter
                        width: source.width - 20
                        spacing: 8
                        Text {
                            width: 26
                            text: "#" + source.modelData.handle
                            textFormat: Text.PlainText
                            font.pixelSize: 11
                            font.bold: true
                            color: Theme.accent
                        }
                        Text {
                            width: sourceRow.width - 26 - sender.width - 16
                            text: source.modelData.thread.subject
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.pixelSize: 13
                            color: Theme.primary
                        }
                        Text {
                            id: sender
                            width: Math.min(implicitWidth, sourceRow.width * 0.4)
                            text: (source.modelData.thread.fromName !== "" ? source.modelData.thread.fromName : source.modelData.thread.fromEmail)
                                  + " · " + Dates.shortDate(source.modelData.thread.date, new Date())
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.pixelSize: 13
                            color: Theme.secondary
                        }
                    }
                }
            }
        }
    }

    // The failure.
    StatusLine { visible: root.failed; symbol: "exclamationmark.triangle"; text: root.failed ? root.exchange.error : "" }

    // The agent at work.
    Repeater {
        model: !root.answered && !root.failed ? root.progress : []
        delegate: StatusLine { required property var modelData; symbol: "checkmark"; text: modelData }
    }
    Row {
        visible: !root.answered && !root.failed
        spacing: 8
        BusyIndicator { running: parent.visible; implicitWidth: 16; implicitHeight: 16; padding: 0; anchors.verticalCenter: parent.verticalCenter }
        Text { text: root.progress.length === 0 ? "Thinking…" : "Working…"; textFormat: Text.PlainText; font.pixelSize: 12; color: Theme.secondary }
    }
}
