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

    // Two editors take turns: one shows the inline draft while the other is made ahead, in
    // the window's idle time, for the next draft opened here. Opening a draft then shows it
    // at once instead of first making an editor (its fields, bars and menus take tens of
    // milliseconds). Each draft still gets an editor of its own: one that was used goes
    // when its draft leaves the pane, and is made again later.
    // The first editor of a session is made when its draft opens: a spare held from the
    // start would cost megabytes to every user who only reads mail.
    property bool composedHere: false
    Repeater {
        id: editors
        model: 2
        onItemAdded: root.placeEditors()
        delegate: Loader {
            // The draft this editor was given; empty while it waits to be used.
            property string draftID: ""
            width: root.width
            height: root.height
            visible: draftID !== "" && draftID === root.inlineDraftID
            active: false
            asynchronous: true
            source: "../composer/ComposeEditor.qml"
            onLoaded: {
                item.appModel = Qt.binding(() => root.appModel);
                item.inline = true;
                item.draftID = draftID;
            }
            onDraftIDChanged: if (item) item.draftID = draftID
        }
    }
    function placeEditors() {
        const wanted = root.inlineDraftID;
        let holder = null;
        for (let i = 0; i < editors.count; ++i) {
            const slot = editors.itemAt(i);
            if (!slot || slot.draftID === "") continue;
            if (slot.draftID === wanted) {
                holder = slot;
                continue;
            }
            // The editor goes first, so it keeps what was typed into its own draft.
            slot.active = false;
            slot.draftID = "";
        }
        const waiting = root.freeEditors();
        // The one made (or being made) is taken first; one still being made is finished now.
        waiting.sort((a, b) => (b.active ? 1 : 0) - (a.active ? 1 : 0));
        if (wanted !== "") root.composedHere = true;
        if (wanted !== "" && !holder && waiting.length > 0) {
            const slot = waiting.shift();
            slot.asynchronous = false;
            slot.active = true;
            slot.draftID = wanted;
        }
        // One editor waits for the next draft, once a draft was written here.
        if (root.composedHere && waiting.length > 0 && !waiting.some(slot => slot.active)) spareLater.restart();
    }
    // The editor for the next draft is made a moment after a draft opens, not in the same
    // frames: made meanwhile, it would hold up the one the user asked for.
    Timer {
        id: spareLater
        interval: 1000
        onTriggered: {
            const waiting = root.freeEditors();
            if (waiting.length === 0 || waiting.some(slot => slot.active)) return;
            waiting[0].asynchronous = true;
            waiting[0].active = true;
        }
    }
    // The editors not given a draft.
    function freeEditors() {
        const free = [];
        for (let i = 0; i < editors.count; ++i) {
            const slot = editors.itemAt(i);
            if (slot && slot.draftID === "") free.push(slot);
        }
        return free;
    }
    onInlineDraftIDChanged: placeEditors()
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
