import QtQuick
import Tandor
import QtQuick.Controls

// The original of a reply or forward under the body: one line naming it, a button that
// shows or hides its text and one that includes or leaves it out of the message.
Item {
    id: root
    // {forward, header, preview, subtitle, missing}
    property var quoted
    // Why the original's text is not here; empty when it is.
    readonly property string missing: root.quoted && root.quoted.missing ? root.quoted.missing : ""
    property bool included: true
    signal includedToggled(bool included)
    // Starts collapsed unless the development switch says otherwise.
    property bool expanded: false

    implicitHeight: column.implicitHeight
    opacity: root.included ? 1 : 0.7

    GlassBackground {
        anchors.fill: parent
        radius: 12
    }

    Column {
        id: column
        width: parent.width

        Item {
            width: parent.width
            height: 22 + 16

            AbstractButton {
                id: expander
                anchors.left: parent.left
                anchors.leftMargin: 12
                anchors.right: trailing.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                height: 24
                hoverEnabled: true
                onClicked: root.expanded = !root.expanded
                ToolTip.visible: hovered
                ToolTip.delay: 600
                ToolTip.text: root.expanded ? "Hide the original" : "Show the original"

                contentItem: Row {
                    spacing: 8
                    Icon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "chevron.right"
                        size: 10
                        lineWidth: 2.6
                        color: Theme.secondary
                        rotation: root.expanded ? 90 : 0
                        Behavior on rotation { SpringAnimation { spring: 5; damping: 0.85; duration: 180 } }
                    }
                    ComposerIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: root.quoted && root.quoted.forward ? "arrowshape.turn.up.right" : "text.quote"
                        size: 13
                        color: root.included ? Theme.accent : Theme.secondary
                    }
                    Text {
                        id: kindTitle
                        anchors.verticalCenter: parent.verticalCenter
                        text: root.quoted && root.quoted.forward ? "Forwarded message" : "Original message"
                        textFormat: Text.PlainText
                        font.pixelSize: 13
                        font.weight: Font.DemiBold
                        color: root.included ? Theme.primary : Theme.secondary
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        width: Math.max(0, expander.width - kindTitle.width - 60)
                        text: root.quoted ? root.quoted.subtitle : ""
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font.pixelSize: 12
                        color: Theme.secondary
                    }
                }
            }

            Row {
                id: trailing
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                Text {
                    objectName: "quoteState"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: root.included
                    text: root.missing !== "" ? "Not downloaded" : "Included"
                    textFormat: Text.PlainText
                    font.pixelSize: 11
                    font.weight: Font.DemiBold
                    color: root.missing !== "" ? "#ff9500" : Theme.secondary
                }
                AbstractButton {
                    id: includer
                    objectName: "quoteInclude"
                    width: 22
                    height: 22
                    hoverEnabled: true
                    onClicked: root.includedToggled(!root.included)
                    ToolTip.visible: hovered
                    ToolTip.delay: 600
                    ToolTip.text: root.included ? "Don't include the original in your reply" : "Include the original again"
                    background: Rectangle { radius: 11; color: Theme.withAlpha(Theme.primary, 0.06) }
                    contentItem: Item {
                        Icon {
                            anchors.centerIn: parent
                            name: root.included ? "xmark" : "plus"
                            size: 10
                            lineWidth: 2.6
                            color: Theme.secondary
                        }
                    }
                }
            }
        }

        Rectangle {
            visible: root.expanded
            width: parent.width
            height: 1
            color: Theme.hairline
            opacity: 0.5
        }

        ScrollView {
            visible: root.expanded
            width: parent.width
            height: Math.min(200, original.implicitHeight + 24)
            clip: true
            contentWidth: availableWidth
            ScrollBar.vertical.policy: ScrollBar.AsNeeded

            Item {
                width: parent.width
                implicitHeight: original.implicitHeight + 24
                Rectangle {
                    x: 12
                    y: 12
                    width: 2
                    height: original.implicitHeight
                    color: Theme.withAlpha(Theme.hairline, Math.min(1, Theme.hairline.a * 2))
                }
                Column {
                    id: original
                    x: 24
                    y: 12
                    width: parent.width - 36
                    spacing: 8
                    Text {
                        width: parent.width
                        text: root.quoted ? root.quoted.header : ""
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pixelSize: 12
                        color: Theme.withAlpha(Theme.primary, 0.45)
                    }
                    TextEdit {
                        width: parent.width
                        text: root.missing !== "" ? root.missing : root.quoted ? root.quoted.preview : ""
                        textFormat: TextEdit.PlainText
                        readOnly: true
                        selectByMouse: true
                        wrapMode: TextEdit.Wrap
                        font.pixelSize: 13
                        color: Theme.secondary
                    }
                }
            }
        }
    }
}
