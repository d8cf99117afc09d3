import QtQuick
import QtQuick.Controls
import Tandor

// The panel's content: one black card at the top for the notch center's state — a notice
// after an action, the daily-brief card, or the new-message card with its sign-in code
// chip, reply field and actions. Every gesture goes to the center; the card keeps no mail
// state of its own. All texts are white and plain.
Item {
    id: root
    objectName: "notchView"
    property var center
    property real notchHeight: 0
    property bool hasNotch: false

    readonly property string shown: center ? center.card : ""
    readonly property bool expanded: center ? center.expanded : false
    readonly property color accent: Prefs.accentColor
    // Where the card is, for the panel's pointer mask; empty while no card shows.
    readonly property rect cardRect: card.visible ? Qt.rect(card.x, card.y, card.width, card.height) : Qt.rect(0, 0, 0, 0)

    width: 520
    height: 360

    component CloseButton: AbstractButton {
        id: close
        property string help
        implicitWidth: 20
        implicitHeight: 20
        ToolTip.visible: help !== "" && hovered
        ToolTip.text: help
        background: Rectangle { radius: 10; color: Qt.rgba(1, 1, 1, 0.12) }
        contentItem: Item {
            PaletteSymbol { anchors.centerIn: parent; name: "xmark"; size: 9.5; lineWidth: 2.4; color: Qt.rgba(1, 1, 1, 0.6) }
        }
    }
    component Chip: AbstractButton {
        id: chip
        property string iconName
        implicitWidth: chipRow.implicitWidth + 20
        implicitHeight: chipRow.implicitHeight + 10
        background: Rectangle { radius: height / 2; color: Qt.rgba(1, 1, 1, chip.hovered ? 0.18 : 0.12) }
        contentItem: Item {
            Row {
                id: chipRow
                anchors.centerIn: parent
                spacing: 5
                PaletteSymbol { name: chip.iconName; size: 12; color: "white"; anchors.verticalCenter: parent.verticalCenter }
                Text { text: chip.text; textFormat: Text.PlainText; color: "white"; font.pixelSize: 12; font.weight: Font.Medium }
            }
        }
    }

    Rectangle {  // the shadow
        visible: card.visible
        x: card.x
        y: card.y + 6
        width: card.width
        height: card.height
        radius: 22
        color: Qt.rgba(0, 0, 0, 0.35)
        opacity: 0.45
    }

    // A card that appears drops in from the top edge and fades in.
    property bool wasShown: false
    onShownChanged: {
        if (root.shown !== "" && !root.wasShown) enter.restart();
        root.wasShown = root.shown !== "";
    }
    ParallelAnimation {
        id: enter
        NumberAnimation { target: card; property: "y"; from: -24; to: 0; duration: 280; easing.type: Easing.OutCubic }
        NumberAnimation { target: card; property: "opacity"; from: 0; to: 1; duration: 200 }
    }

    Rectangle {
        id: card
        objectName: "notchCard"
        visible: root.shown !== ""
        anchors.horizontalCenter: parent.horizontalCenter
        y: 0
        width: root.expanded ? 460 : 400
        height: content.implicitHeight + root.notchHeight
        radius: 22
        color: "black"
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, root.hasNotch ? 0 : 0.12)
        Behavior on width { NumberAnimation { duration: 220; easing.type: Easing.OutCubic } }
        Behavior on height { NumberAnimation { duration: 220; easing.type: Easing.OutCubic } }

        // Top corners: square against a notch, radius 20 without one.
        Rectangle {
            visible: root.hasNotch
            width: parent.width
            height: 22
            color: "black"
        }

        HoverHandler {
            onHoveredChanged: if (root.center) root.center.hover(hovered)
        }
        TapHandler {
            enabled: root.shown === "message" && !root.expanded
            onTapped: root.center.hover(true)
        }

        Item {
            id: content
            y: root.notchHeight
            width: parent.width
            implicitHeight: root.shown === "notice" ? noticeRow.height + 24
                          : root.shown === "brief" ? briefCard.implicitHeight + (root.hasNotch ? 8 : 12) + 13
                          : root.shown === "message" ? messageCard.implicitHeight + (root.hasNotch ? 8 : 12) + 13 : 0

            // ---- the notice ----
            Row {
                id: noticeRow
                visible: root.shown === "notice"
                anchors.centerIn: parent
                spacing: 6
                PaletteSymbol { name: "checkmark.circle.fill"; size: 14; color: "white"; anchors.verticalCenter: parent.verticalCenter }
                Text {
                    objectName: "notchNotice"
                    text: root.center ? root.center.notice : ""
                    textFormat: Text.PlainText
                    color: "white"
                    font.pixelSize: 13
                    font.weight: Font.Medium
                }
            }

            // ---- the daily brief ----
            Column {
                id: briefCard
                visible: root.shown === "brief"
                x: 16
                y: root.hasNotch ? 8 : 12
                width: parent.width - 32
                spacing: 9
                Item {
                    width: parent.width
                    height: 30
                    Rectangle {
                        id: sparkle
                        width: 30; height: 30; radius: 15
                        color: Qt.rgba(1, 1, 1, 0.12)
                        PaletteSymbol { anchors.centerIn: parent; name: "sparkle"; size: 14; color: root.accent }
                    }
                    Column {
                        anchors.left: sparkle.right
                        anchors.leftMargin: 9
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 1
                        Text { text: "Your daily brief is ready"; textFormat: Text.PlainText; color: "white"; font.pixelSize: 13; font.weight: Font.DemiBold }
                        Text { text: "Hover to read it"; textFormat: Text.PlainText; color: Qt.rgba(1, 1, 1, 0.6); font.pixelSize: 12 }
                    }
                    CloseButton {
                        objectName: "notchBriefClose"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        onClicked: root.center.dismiss()
                    }
                }
                Text {
                    objectName: "notchBriefText"
                    visible: root.expanded
                    width: parent.width
                    text: root.center ? root.center.briefHtml : ""
                    textFormat: Text.RichText  // built by the app from escaped runs
                    wrapMode: Text.Wrap
                    maximumLineCount: 14
                    elide: Text.ElideRight
                    color: Qt.rgba(1, 1, 1, 0.9)
                    font.pixelSize: 13
                }
                Chip {
                    visible: root.expanded
                    text: "Open in Tandor"
                    iconName: "arrow.up.forward.app"
                    onClicked: root.center.openBrief()
                }
            }

            // ---- the new message ----
            Column {
                id: messageCard
                visible: root.shown === "message"
                x: 16
                y: root.hasNotch ? 8 : 12
                width: parent.width - 32
                spacing: 10
                readonly property string sender: root.center ? root.center.senderName : ""

                Item {
                    width: parent.width
                    height: 30
                    Avatar {
                        id: avatar
                        anchors.verticalCenter: parent.verticalCenter
                        size: 30
                        name: root.center ? root.center.senderName : ""
                        email: root.center ? root.center.senderEmail : ""
                    }
                    Column {
                        anchors.left: avatar.right
                        anchors.leftMargin: 10
                        anchors.right: trailing.left
                        anchors.rightMargin: 6
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 1
                        Row {
                            spacing: 6
                            width: parent.width
                            Text {
                                objectName: "notchSender"
                                text: messageCard.sender
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                width: Math.min(implicitWidth, parent.width - (more.visible ? more.width + 6 : 0))
                                color: "white"
                                font.pixelSize: 13
                                font.weight: Font.DemiBold
                            }
                            Text {
                                id: more
                                objectName: "notchMore"
                                visible: root.center ? root.center.extra >= 1 : false
                                anchors.baseline: parent.children[0].baseline
                                text: "+" + (root.center ? root.center.extra : 0) + " more"
                                textFormat: Text.PlainText
                                color: Qt.rgba(1, 1, 1, 0.55)
                                font.pixelSize: 11
                                font.weight: Font.Medium
                            }
                        }
                        Text {
                            objectName: "notchSubject"
                            width: parent.width
                            text: root.center && root.center.subject !== "" ? root.center.subject : "(no subject)"
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            color: Qt.rgba(1, 1, 1, 0.72)
                            font.pixelSize: 13
                        }
                    }
                    Item {
                        id: trailing
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        width: codeChip.visible ? codeChip.width : closeButton.width
                        height: 30
                        AbstractButton {
                            id: codeChip
                            objectName: "notchCode"
                            visible: root.center ? root.center.code !== "" : false
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            implicitWidth: codeRow.implicitWidth + 20
                            implicitHeight: codeRow.implicitHeight + 10
                            ToolTip.visible: hovered
                            ToolTip.text: "Copy this code"
                            background: Rectangle { radius: height / 2; color: root.accent }
                            contentItem: Item {
                                Row {
                                    id: codeRow
                                    anchors.centerIn: parent
                                    spacing: 5
                                    Text {
                                        text: root.center ? root.center.code : ""
                                        textFormat: Text.PlainText
                                        color: "white"
                                        font.pixelSize: 13
                                        font.weight: Font.DemiBold
                                    }
                                    PaletteSymbol { name: "doc.on.doc"; size: 12; color: "white"; anchors.verticalCenter: parent.verticalCenter }
                                }
                            }
                            onClicked: root.center.copyCode()
                        }
                        CloseButton {
                            id: closeButton
                            objectName: "notchClose"
                            visible: !codeChip.visible
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            help: "Dismiss"
                            onClicked: root.center.dismiss()
                        }
                    }
                }

                Text {
                    objectName: "notchPreview"
                    visible: root.expanded && text !== ""
                    width: parent.width
                    text: root.center ? root.center.preview : ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    maximumLineCount: 7
                    elide: Text.ElideRight
                    color: Qt.rgba(1, 1, 1, 0.85)
                    font.pixelSize: 13
                }

                Item {
                    visible: root.expanded && (root.center ? root.center.canReply : false)
                    width: parent.width
                    height: 30
                    readonly property bool canSend: root.center ? root.center.reply.replace(/^[ \t]+|[ \t]+$/g, "") !== "" : false
                    Rectangle {
                        anchors.left: parent.left
                        anchors.right: send.visible ? send.left : parent.right
                        anchors.rightMargin: send.visible ? 8 : 0
                        height: 30
                        radius: 15
                        color: Qt.rgba(1, 1, 1, 0.12)
                        TextField {
                            id: replyField
                            objectName: "notchReply"
                            anchors.fill: parent
                            leftPadding: 11
                            rightPadding: 11
                            topPadding: 0
                            bottomPadding: 0
                            background: null
                            color: "white"
                            font.pixelSize: 13
                            placeholderText: "Reply to " + messageCard.sender + "\u2026"
                            placeholderTextColor: Qt.rgba(1, 1, 1, 0.45)
                            text: root.center ? root.center.reply : ""
                            onTextEdited: root.center.reply = text
                            onAccepted: root.center.sendReply()
                        }
                    }
                    AbstractButton {
                        id: send
                        objectName: "notchSend"
                        visible: parent.canSend
                        anchors.right: parent.right
                        width: 30
                        height: 30
                        ToolTip.visible: hovered
                        ToolTip.text: "Send (Return)"
                        background: Rectangle { radius: 15; color: root.accent }
                        contentItem: Item {
                            PaletteSymbol { anchors.centerIn: parent; name: "arrow.up"; size: 12; lineWidth: 2.4; color: "white" }
                        }
                        onClicked: root.center.sendReply()
                    }
                }

                Row {
                    visible: root.expanded
                    spacing: 6
                    Chip { objectName: "notchOpen"; text: "Open"; iconName: "arrow.up.forward.app"; onClicked: root.center.open() }
                    Chip { objectName: "notchMarkRead"; text: "Mark Read"; iconName: "envelope.open"; onClicked: root.center.markRead(false) }
                    Chip { objectName: "notchArchive"; text: "Archive"; iconName: "archivebox"; onClicked: root.center.archive() }
                }
            }
        }
    }
}
