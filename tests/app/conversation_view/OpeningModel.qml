// A stand-in app model for one thread whose single message is expanded but whose body
// arrives only when the test sets `arrived`: an HTML mail with an attachment, or plain text.
import QtQuick
import Tandor
QtObject {
    id: fake
    signal bodiesChanged()
    property bool arrived: false
    property bool html: true
    onArrivedChanged: bodiesChanged()
    property bool aiConfigured: false
    property bool readerExpanded: false
    property string palette: ""
    property var accounts: [{ id: "a1", email: "me@example.com", title: "Work", colorIndex: 1 }]
    property ListModel conversation: ListModel {
        ListElement { messageID: 1; fromName: "Dana"; fromEmail: "dana@example.com"; to: "me@example.com"; cc: ""
                      date: "2024-03-07T15:05:00"; snippet: "The plan"; hasAttachments: true }
    }
    property string conversationKey: "a1|t1"
    property var loadingBodies: []
    function isExpanded(id) { return true; }
    function isLoadingBody(id) { return !arrived; }
    function hasBody(id) { return arrived; }
    function bodyError(id) { return ""; }
    function bodyText(id, whole) { return "The plan, in a few plain lines.\n".repeat(6); }
    function preparedBody(id) {
        if (!arrived) return null;
        if (!html) return { textCut: false, trackers: [], hasRemoteImages: false };
        const doc = '<!doctype html><html><head><meta charset="utf-8"></head><body style="margin:0">'
                  + '<h2 style="margin:0">The plan</h2><div style="height:380px;background:#8ac"></div></body></html>';
        return { blocked: { html: doc, forcesLight: false }, allowed: { html: doc, forcesLight: false },
                 hasRemoteImages: false, trackers: [] };
    }
    function attachments(id) { return arrived ? [{ id: 0, filename: "plan.pdf", mimeType: "application/pdf", size: 48213 }] : []; }
    function senderWarning(id) { return null; }
    function foreignLanguage(id) { return ""; }
    function translation(id) { return undefined; }
    function areImagesAllowed(id) { return false; }
    function quickRepliesFor(threadID) { return []; }
    function summary(threadID) { return ""; }
    function isSummarizing(threadID) { return false; }
    function loadBodyOf(id) {}
    function toggleExpandedMessage(id) {}
}
