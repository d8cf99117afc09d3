import QtQuick
import Tandor

// The reader pane: the draft open inline, else the selected thread's conversation, else
// the assistant home.
Item {
    id: root
    // The app model: given by the window, else found on the views around the pane.
    property var appModel: {
        let p = root.parent;
        while (p && p.appModel === undefined) p = p.parent;
        return p ? p.appModel : null;
    }

    // The rows of the thread list, so the selected thread can be read by its id.
    Instantiator {
        id: rows
        model: root.appModel && root.appModel.threads ? root.appModel.threads : null
        delegate: QtObject {
            required property var threadID
            required property var accountID
            required property var subject
            required property var fromName
            required property var fromEmail
            required property var date
            required property var unreadCount
            required property var flagged
            required property var triageLabel
            required property var triageReason
            required property var triageTags
        }
    }

    readonly property var selectedThread: {
        const m = root.appModel;
        if (!m) return null;
        if (m.selectedThread !== undefined) return m.selectedThread || null;
        const id = m.selectedThreadID;
        if (!id) return null;
        for (let i = 0; i < rows.count; ++i) {
            const row = rows.objectAt(i);
            if (!row || row.threadID !== id) continue;
            return {
                id: row.threadID, accountID: row.accountID, subject: row.subject || "",
                from: { name: row.fromName || "", email: row.fromEmail || "" }, date: row.date,
                unreadCount: row.unreadCount || 0, flagged: !!row.flagged,
                triage: row.triageLabel ? { label: row.triageLabel, reason: row.triageReason || "", tags: row.triageTags || [] } : null
            };
        }
        return null;
    }

    readonly property string inlineDraftID: {
        const m = root.appModel;
        if (!m || !m.inlineComposeID) return "";
        if (m.drafts !== undefined && m.drafts[m.inlineComposeID] === undefined) return "";
        return m.inlineComposeID;
    }
    readonly property string route: inlineDraftID !== "" ? "compose" : selectedThread ? "conversation" : "assistant"

    // One editor per inline draft: another draft gets a fresh editor.
    Repeater {
        model: root.route === "compose" ? [root.inlineDraftID] : []
        delegate: Loader {
            required property var modelData
            width: root.width
            height: root.height
            source: "ComposeEditor.qml"
            onLoaded: {
                if (item.appModel !== undefined) item.appModel = root.appModel;
                if (item.inline !== undefined) item.inline = true;
                if (item.draftID !== undefined) item.draftID = modelData;
            }
        }
    }
    ConversationView {
        anchors.fill: parent
        visible: root.route === "conversation"
        active: visible
        appModel: root.appModel
        thread: root.selectedThread
    }
    Loader {
        anchors.fill: parent
        active: root.route === "assistant"
        sourceComponent: AssistantHome { appModel: root.appModel }
    }
}
