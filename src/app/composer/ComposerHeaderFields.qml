import QtQuick
import QtQuick.Controls
import Tandor

// The labelled rows at the top of the composer: From (a menu of accounts), To with the
// Cc/Bcc switch, Cc and Bcc, and Subject. Every keystroke goes into the draft.
Column {
    id: root
    required property ComposerState composer

    component FieldRow: Column {
        id: row
        property string label
        default property alias content: holder.data
        width: parent ? parent.width : 0

        Item {
            width: parent.width
            height: 40
            Text {
                id: labelText
                x: 6
                width: 56
                anchors.verticalCenter: parent.verticalCenter
                horizontalAlignment: Text.AlignRight
                text: row.label
                textFormat: Text.PlainText
                font.pixelSize: 13
                color: Theme.secondary
            }
            Item {
                id: holder
                anchors.left: labelText.right
                anchors.leftMargin: 10
                anchors.right: parent.right
                anchors.rightMargin: 18
                anchors.top: parent.top
                anchors.bottom: parent.bottom
            }
        }
        Rectangle {
            x: 18
            width: parent.width - 18
            height: 1
            color: Theme.hairline
            opacity: 0.5
        }
    }

    component PlainField: TextField {
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width
        font.pixelSize: 14
        color: Theme.primary
        placeholderTextColor: Theme.withAlpha(Theme.primary, 0.35)
        background: null
        leftPadding: 0
        selectByMouse: true
    }

    FieldRow {
        label: "From"
        visible: root.composer.hasDraft && root.composer.showFrom
        AbstractButton {
            id: fromButton
            objectName: "fromMenu"
            anchors.verticalCenter: parent.verticalCenter
            hoverEnabled: true
            leftPadding: 10
            rightPadding: 10
            topPadding: 4
            bottomPadding: 4
            onClicked: accountMenu.open()
            background: GlassBackground { capsule: true; interactive: true }
            contentItem: Row {
                spacing: 6
                AccountBadge {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: !!root.composer.fromAccount
                    size: 16
                    label: root.composer.fromAccount ? root.composer.fromAccount.label : undefined
                    email: root.composer.fromAccount ? root.composer.fromAccount.email : ""
                    colorIndex: root.composer.fromAccount ? root.composer.fromAccount.colorIndex : 0
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: !!root.composer.fromAccount
                    text: root.composer.fromAccount ? root.composer.fromAccount.title : ""
                    textFormat: Text.PlainText
                    maximumLineCount: 1
                    elide: Text.ElideRight
                    font.pixelSize: 14
                    color: Theme.primary
                }
                ComposerIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "chevron.up.chevron.down"
                    size: 10
                    lineWidth: 2.4
                    color: Theme.secondary
                }
            }
            AppMenu {
                id: accountMenu
                y: fromButton.height
                Repeater {
                    model: root.composer.accounts
                    PlainMenuItem {
                        required property var modelData
                        text: modelData.title
                        onTriggered: root.composer.switchAccount(modelData.id)
                    }
                }
            }
        }
    }

    FieldRow {
        label: "To"
        PlainField {
            id: toField
            objectName: "toField"
            width: parent.width - (ccButton.visible ? ccButton.width + 8 : 0)
            placeholderText: "Name or email address"
            text: root.composer.to
            onTextEdited: root.composer.to = text
            onActiveFocusChanged: if (activeFocus) root.composer.focusField = "to"
        }
        Button {
            id: ccButton
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            visible: !root.composer.showCc
            flat: true
            text: "Cc/Bcc"
            font.pixelSize: 13
            onClicked: root.composer.showCc = true
            contentItem: Text { text: ccButton.text; font: ccButton.font; color: Theme.secondary; textFormat: Text.PlainText }
            background: null
        }
    }

    FieldRow {
        label: "Cc"
        visible: root.composer.showCc
        PlainField {
            objectName: "ccField"
            text: root.composer.cc
            onTextEdited: root.composer.cc = text
            onActiveFocusChanged: if (activeFocus) root.composer.focusField = "cc"
        }
    }

    FieldRow {
        label: "Bcc"
        visible: root.composer.showCc
        PlainField {
            objectName: "bccField"
            text: root.composer.bcc
            onTextEdited: root.composer.bcc = text
            onActiveFocusChanged: if (activeFocus) root.composer.focusField = "bcc"
        }
    }

    FieldRow {
        label: "Subject"
        PlainField {
            objectName: "subjectField"
            placeholderText: "Subject"
            text: root.composer.subject
            onTextEdited: root.composer.subject = text
            onActiveFocusChanged: if (activeFocus) root.composer.focusField = "subject"
        }
    }

    Connections {
        target: root.composer
        function onFocusFieldChanged() {
            if (root.composer.focusField === "to" && !toField.activeFocus) toField.forceActiveFocus();
        }
    }
}
