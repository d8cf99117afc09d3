import QtQuick
import Tandor

// The reader pane: the draft open inline, else the selected thread's conversation, else
// the assistant home.
Item {
    id: root
    objectName: "readerPane"
    // The app model: given by the window, else found on the views around the pane.
    property var appModel: {
        let p = root.parent;
        while (p && p.appModel === undefined) p = p.parent;
        return p ? p.appModel : null;
    }

    readonly property var selectedThread: root.appModel ? root.appModel.selectedThread || null : null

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
            source: "../composer/ComposeEditor.qml"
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
    // Made when first shown, then kept while the reader shows something else: coming back,
    // the Ask pane is as it was, its answers laid out and scrolled where the user left
    // them, instead of laying a long answer out again from the top.
    Loader {
        readonly property bool shown: root.route === "assistant" && root.visible
        anchors.fill: parent
        active: shown || item !== null
        visible: shown
        sourceComponent: AssistantHome { appModel: root.appModel }
    }
}
