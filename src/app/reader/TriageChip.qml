import QtQuick
import Tandor

// The small capsule that names a thread's triage label, with the reason when there is one.
Rectangle {
    id: root
    property var triage  // {label, reason}

    readonly property var texts: ({ needsReply: "Needs reply", needsAction: "To do", waiting: "Waiting", fyi: "FYI", noise: "Noise",
                                    needs_reply: "Needs reply", needs_action: "To do" })
    readonly property string label: root.triage ? (root.triage.label || "") : ""
    readonly property color tint: {
        if (label === "needsReply" || label === "needs_reply") return Prefs.accentColor;
        if (label === "needsAction" || label === "needs_action") return Qt.rgba(0.86, 0.55, 0.10, 1);
        if (label === "waiting") return Qt.rgba(0.36, 0.55, 1.0, 1);
        return Theme.secondary;
    }

    implicitWidth: row.implicitWidth + 18
    implicitHeight: row.implicitHeight + 8
    radius: height / 2
    color: Theme.withAlpha(root.tint, 0.13)

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 6
        Text {
            text: root.texts[root.label] || root.label
            textFormat: Text.PlainText
            font.pixelSize: 11
            font.bold: true
            color: root.tint
        }
        Text {
            visible: text !== ""
            text: root.triage && root.triage.reason ? root.triage.reason : ""
            textFormat: Text.PlainText
            font.pixelSize: 11
            color: Theme.secondary
            elide: Text.ElideRight
            width: Math.min(implicitWidth, 360)
        }
    }
}
