import QtQuick
import QtQuick.Controls
import Tandor

// The new-message and AI buttons: a wide "New Thread" capsule with a round AI button in
// the sidebar, or two round buttons when floating (`iconsOnly`). The AI button carries the
// number of upcoming items found in mail.
Item {
    id: root
    property var appModel
    property bool iconsOnly: false

    readonly property bool assistantOpen: appModel ? appModel.assistantOpen : false
    readonly property int upcoming: appModel && appModel.upcoming ? appModel.upcoming.length : 0
    readonly property real aiSize: iconsOnly ? 38 : 32

    implicitWidth: iconsOnly ? 82 : 190
    implicitHeight: iconsOnly ? 38 : 32

    GlassGroup {
        anchors.fill: parent
        spacing: 6

        AbstractButton {
            id: compose
            objectName: "newThreadButton"
            x: 0
            width: root.iconsOnly ? 38 : root.width - 6 - root.aiSize
            height: root.iconsOnly ? 38 : 32
            focusPolicy: Qt.NoFocus
            hoverEnabled: true
            ToolTip.visible: hovered
            ToolTip.delay: 600
            ToolTip.text: "Start a new email (" + Shortcuts.label("Ctrl+N") + ")"
            onClicked: root.appModel.composeNew("", "", "")
            background: GlassBackground { capsule: true; tint: Theme.accent; interactive: true }
            contentItem: Item {
                Symbol {
                    visible: root.iconsOnly
                    anchors.centerIn: parent
                    name: "square.and.pencil"
                    size: 14
                    lineWidth: 2.2
                    color: "white"
                }
                Row {
                    visible: !root.iconsOnly
                    anchors.left: parent.left
                    anchors.leftMargin: 13
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 7
                    Symbol {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "square.and.pencil"
                        size: 12.5
                        lineWidth: 2.2
                        color: "white"
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "New Thread"
                        font.pixelSize: 13
                        font.weight: Font.DemiBold
                        color: "white"
                    }
                }
            }
        }

        AbstractButton {
            id: ai
            objectName: "aiButton"
            x: compose.width + 6
            width: root.aiSize
            height: root.aiSize
            focusPolicy: Qt.NoFocus
            hoverEnabled: true
            ToolTip.visible: hovered
            ToolTip.delay: 600
            ToolTip.text: (root.upcoming > 0 ? "Tandor AI \u00B7 " + root.upcoming + " upcoming" : "Tandor AI") + " (" + Shortcuts.label("Ctrl+J") + ")"
            onClicked: {
                if (root.assistantOpen) root.appModel.assistantOpen = false;
                else root.appModel.showAssistant();
            }
            // The glass tint at 0.85 of the tint's own opacity: solid accent while the
            // assistant is open, a light accent wash otherwise.
            background: Rectangle {
                radius: height / 2
                color: Theme.withAlpha(Theme.accent, root.assistantOpen ? 0.85 : 0.16 * 0.85)
                border.width: 1
                border.color: Theme.hairline
                Behavior on color { ColorAnimation { duration: 180 } }
            }
            contentItem: Item {
                Symbol {
                    id: sparkles
                    anchors.centerIn: parent
                    name: "sparkles"
                    size: root.iconsOnly ? 14.5 : 13.5
                    lineWidth: 2
                    color: root.assistantOpen ? "white" : Theme.accent
                    Behavior on color { ColorAnimation { duration: 180 } }
                }
            }
        }
    }

    // The number of upcoming items, over the AI button's corner; clicks go through it.
    Rectangle {
        objectName: "upcomingBadge"
        readonly property bool shown: root.upcoming >= 1 && !root.assistantOpen
        visible: scale > 0.01
        scale: shown ? 1 : 0.00001
        opacity: shown ? 1 : 0
        Behavior on scale { NumberAnimation { duration: 200; easing.type: Easing.OutBack } }
        Behavior on opacity { NumberAnimation { duration: 200 } }
        x: root.width + 4 - width
        y: -4
        width: Math.max(15, badgeText.implicitWidth + (root.upcoming >= 10 ? 7 : 0))
        height: 15
        radius: height / 2
        color: "#ff9500"
        border.width: 1.5
        border.color: Qt.rgba(1, 1, 1, 0.9)
        Text {
            id: badgeText
            anchors.centerIn: parent
            text: root.upcoming >= 10 ? "9+" : String(root.upcoming)
            font.pixelSize: 9
            font.weight: Font.Bold
            color: "white"
        }
    }
}
