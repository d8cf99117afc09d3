// A stand-in for the app model with the reader's names; every value is hostile where
// mail or the AI could make it so.
import QtQuick
import Tandor
QtObject {
    id: fake
    property bool aiConfigured: true
    property bool isOpeningConversation: false
    property bool readerExpanded: false
    property string palette: ""
    property string accountFilter: ""
    property string aiName: "Tandor AI"
    property int needsReplyCount: 3
    property var accounts: [{ id: "a1", email: "me@example.com", title: "Work", colorIndex: 1 },
                            { id: "a2", email: "me@home.example", title: "Home", colorIndex: 3 }]
    property var upcoming: [{ threadID: "a1|t2", kind: "bill", title: "Electricity <b>bill</b>", amount: "$84.10", date: new Date(Date.now() + 3600 * 1000 * 20), hasTime: true },
                            { threadID: "a1|t3", kind: "delivery", title: "", amount: "", date: new Date(Date.now() + 3600 * 1000 * 80), hasTime: false }]
    property var brief: ({ hasAnswer: true, answer: "**Needs you**\n- Reply to <i>Dana</i> about the **lease** [#1]\n**Can wait**\n- 14 newsletters",
                           sources: [{ handle: 1, thread: { threadID: "a1|t1", subject: "Lease", fromName: "Dana", fromEmail: "dana@example.com" } }] })
    property bool briefWorking: false
    property var asks: []
    property var selectedThread: null
    property int askFocusTick: 0
    property ListModel conversation: ListModel {
        ListElement { messageID: 1; fromName: "Dana <script>"; fromEmail: "dana@example.com"; to: "Me <me@example.com>"; cc: ""
                      date: "2024-03-07T15:05:00"; snippet: "Older note"; hasAttachments: true }
        ListElement { messageID: 2; fromName: ""; fromEmail: "news@shop.example"; to: "me@example.com"; cc: ""
                      date: "2024-03-08T09:30:00"; snippet: "Sale"; hasAttachments: false }
        ListElement { messageID: 3; fromName: "Ops"; fromEmail: "ops@example.com"; to: ""; cc: ""
                      date: "2024-03-09T09:30:00"; snippet: "Down"; hasAttachments: false }
        ListElement { messageID: 4; fromName: "Kim"; fromEmail: "kim@example.com"; to: "me@example.com"; cc: ""
                      date: "2024-03-10T09:30:00"; snippet: "Still preparing"; hasAttachments: true }
    }
    property string conversationKey: "a1|t1"
    property var loadingBodies: []
    property var unsubscribeOptions: ({ "a1|t1": { oneClick: "https://shop.example/u" } })
    property var unsubscribedSenders: []
    property var expandedSet: ({ 1: true, 2: true, 3: true, 4: true })
    property var calls: []
    function isExpanded(id) { return !!expandedSet[id]; }
    function isLoadingBody(id) { return false; }
    // Message 3 failed to load; message 4 is fetched but not yet prepared.
    function hasBody(id) { return id !== 3; }
    function bodyError(id) { return id === 3 ? "The server did not answer <b>in time</b>." : ""; }
    function bodyText(id) { return "Hi <b>there</b>, see https://example.com/plan.\n<script>alert(1)</script>"; }
    function preparedBody(id) {
        if (id === 1) return { textCut: false, trackers: [], hasRemoteImages: false };
        if (id !== 2) return null;
        const doc = '<!doctype html><html><head><meta charset="utf-8"></head><body style="margin:0"><h2 style="margin:0">Spring sale</h2><p>Everything must go.</p></body></html>';
        return { blocked: { html: doc, forcesLight: false }, allowed: { html: doc, forcesLight: false }, hasRemoteImages: true,
                 trackers: [{ service: "Mailtrack", host: "t.example", title: "Mailtrack · t.example" }] };
    }
    function senderWarning(id) { return id === 2 ? { danger: true, title: "This may not be <b>your bank</b>", detail: "The sender domain looks like a known brand's but is not theirs." } : null; }
    function foreignLanguage(id) { return id === 2 ? "German" : ""; }
    function translation(id) { return undefined; }
    function attachments(id) { return id === 1 ? [{ id: 0, filename: "report <1>.pdf", mimeType: "application/pdf", size: 48213 }] : []; }
    function summary(threadID) { return "- The **lease** ends in May\n- Dana asks for <b>a call</b>"; }
    // A summary that has gone quiet, and how one ended short.
    property bool summaryWaiting: false
    property string summaryEnding: ""
    signal summarizingChanged()
    function isSummarizing(threadID) { return summaryWaiting; }
    function isSummaryWaiting(threadID) { return summaryWaiting; }
    function summaryNote(threadID) { return summaryEnding; }
    function stopSummary(threadID) { calls.push("stopSummary:" + threadID); }
    function quickRepliesFor(threadID) { return ["Sounds good, talk Tuesday.", "I cannot make it this week <b>sorry</b>."]; }
    function replyTo(kind) { calls.push("replyTo:" + kind); }
    function toggleExpandedMessage(id) { calls.push("toggle:" + id); }
    function loadBodyOf(id) { calls.push("load:" + id); }
    function areImagesAllowed(id) { return false; }
    function allowImages(id) { calls.push("images:" + id); }
    function dismissSenderWarning(id) { calls.push("dismiss:" + id); }
    function replyToMessage(kind, id) { calls.push("replyTo:" + kind + ":" + id); }
    function attachmentData(id, attachmentID) { return ""; }
    function isUnsubscribing(threadID) { return false; }
    function unsubscribeThread(threadID, archiveAll) { calls.push("unsubscribe:" + threadID + ":" + archiveAll); }
    function inboxThreadCount(from, accountID, done) { done(3); }
    function selectThread(id) { calls.push("select:" + id); }
    // As the model asks: the pane opens (its field takes the keys), then the exchange joins.
    function askAssistant(text) {
        calls.push("ask:" + text);
        askFocusTick++;
        asks = asks.concat([{ id: "q" + asks.length, question: text, progress: [] }]);
    }
    function archiveSelected() { calls.push("archive"); }
    function trashSelected() { calls.push("trash"); }
    function toggleStarSelected() { calls.push("star"); }
    function toggleReadSelected() { calls.push("read"); }
}
