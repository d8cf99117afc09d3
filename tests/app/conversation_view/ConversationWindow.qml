import QtQuick
import Tandor
Window {
    width: 860; height: 1100; visible: true
    color: Theme.dark ? "#262628" : "white"
    property alias view: view
    ConversationView {
        id: view
        anchors.fill: parent
        thread: ({ id: "a1|t1", accountID: "a1", subject: "Lease <b>renewal</b> & keys", from: { name: "Dana", email: "dana@example.com" },
                   unreadCount: 1, flagged: true, triage: { label: "needsReply", reason: "Dana asks for a call", tags: ["home"] } })
    }
}
