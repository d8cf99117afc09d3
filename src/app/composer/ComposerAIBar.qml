import QtQuick
import QtQuick.Controls
import Tandor

// The AI writing bar: quick rewrites and translation while the body holds the writer's
// own text, and the instruction field with its write or rewrite button.
Column {
    id: root
    required property ComposerState composer
    spacing: 8

    component Chip: AbstractButton {
        id: chip
        property color tint: "transparent"
        property color textColor: Theme.primary
        hoverEnabled: true
        leftPadding: 10
        rightPadding: 10
        topPadding: 4
        bottomPadding: 4
        font.pixelSize: 12
        font.weight: Font.Medium
        background: Item {
            GlassBackground { anchors.fill: parent; capsule: true; interactive: true }
            Rectangle { anchors.fill: parent; radius: height / 2; color: chip.tint }
        }
        contentItem: Text { text: chip.text; font: chip.font; color: chip.textColor; textFormat: Text.PlainText }
    }

    // Wraps rather than running past the composer's edge when the pane is narrow.
    Flow {
        width: parent.width
        visible: root.composer.aiAvailable && root.composer.hasOwnText && !root.composer.drafting
        spacing: 6
        Repeater {
            model: root.composer.quickRewrites
            Chip {
                required property var modelData
                text: modelData.label
                onClicked: root.composer.write(modelData.instruction, true)
            }
        }
        AbstractButton {
            id: translate
            objectName: "translateButton"
            readonly property string language: root.composer.replyLanguage
            hoverEnabled: true
            leftPadding: 10
            rightPadding: 10
            topPadding: 4
            bottomPadding: 4
            onClicked: {
                languages.active = true;
                languages.item.open();
            }
            ToolTip.visible: hovered && !(languages.item && languages.item.visible)
            ToolTip.delay: 600
            ToolTip.text: "Rewrite this message in another language"
            background: Item {
                GlassBackground { anchors.fill: parent; capsule: true; interactive: true }
                Rectangle {
                    anchors.fill: parent
                    radius: height / 2
                    color: translate.language !== "" ? Theme.withAlpha(Theme.accent, 0.12) : "transparent"
                }
            }
            contentItem: Row {
                spacing: 5
                ComposerIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "character.bubble"
                    size: 13
                    color: translate.language !== "" ? Theme.accent : Theme.primary
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: translate.language !== "" ? "Translate to " + translate.language : "Translate"
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    font.weight: Font.Medium
                    color: translate.language !== "" ? Theme.accent : Theme.primary
                }
            }
            // Made the first time it opens: an entry for every language.
            Loader {
                id: languages
                active: false
                sourceComponent: Component {
                    AppMenu {
                        parent: translate
                        y: translate.height
                        PlainMenuItem {
                            visible: translate.language !== ""
                            height: visible ? implicitHeight : 0
                            text: translate.language + " (their language)"
                            onTriggered: root.composer.writeTranslation(translate.language)
                        }
                        MenuLine { visible: translate.language !== ""; height: visible ? implicitHeight : 0 }
                        Repeater {
                            model: Prefs.languages
                            PlainMenuItem {
                                required property var modelData
                                visible: modelData.name !== translate.language
                                height: visible ? implicitHeight : 0
                                text: modelData.name
                                onTriggered: root.composer.writeTranslation(modelData.name)
                            }
                        }
                    }
                }
            }
        }
    }

    Item {
        width: parent.width
        // Without AI the reason is read whole: the bar grows to its lines.
        height: root.composer.aiAvailable ? 44 : Math.max(44, reason.implicitHeight + 20)

        GlassBackground { anchors.fill: parent; radius: 14 }
        Rectangle {
            anchors.fill: parent
            radius: 14
            color: "transparent"
            border.width: 1.5
            border.color: Theme.withAlpha(Theme.accent, root.composer.focusField === "instruction" ? 0.6 : 0)
        }

        Row {
            id: row
            anchors.fill: parent
            anchors.leftMargin: 14
            anchors.rightMargin: 14
            spacing: 10

            ComposerIcon { anchors.verticalCenter: parent.verticalCenter; name: "sparkles"; size: 15; color: Theme.accent }

            // Without AI: why, and the way to set it up.
            Text {
                id: reason
                objectName: "aiUnavailableReason"
                visible: !root.composer.aiAvailable
                anchors.verticalCenter: parent.verticalCenter
                width: row.width - 25 - setUp.width - 20
                text: root.composer.aiUnavailableReason
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 13
                color: Theme.secondary
            }
            AbstractButton {
                id: setUp
                objectName: "aiSetUp"
                visible: !root.composer.aiAvailable
                anchors.verticalCenter: parent.verticalCenter
                onClicked: root.composer.openAISettings()
                contentItem: Text {
                    text: "Set Up"
                    textFormat: Text.PlainText
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                    color: Theme.accent
                }
            }

            TextField {
                id: instruction
                objectName: "instructionField"
                visible: root.composer.aiAvailable
                anchors.verticalCenter: parent.verticalCenter
                width: row.width - 25 - action.width - 10
                background: null
                leftPadding: 0
                font.pixelSize: 13
                color: Theme.primary
                placeholderTextColor: Theme.withAlpha(Theme.primary, 0.35)
                placeholderText: root.composer.hasOwnText ? "Ask " + root.composer.aiName + " how this should change"
                                                          : "What should the email say? " + root.composer.aiName + " will write it"
                text: root.composer.instruction
                onTextEdited: root.composer.instruction = text
                onAccepted: root.composer.write(root.composer.instruction, false)
                onActiveFocusChanged: {
                    if (activeFocus) root.composer.focusField = "instruction";
                    else if (root.composer.focusField === "instruction") root.composer.focusField = "";
                }
            }

            Item {
                id: action
                visible: root.composer.aiAvailable
                anchors.verticalCenter: parent.verticalCenter
                width: root.composer.drafting ? working.width : writeButton.width
                height: 28
                Row {
                    id: working
                    visible: root.composer.drafting
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 8
                    BusyIndicator { width: 16; height: 16; padding: 0; running: root.composer.drafting; anchors.verticalCenter: parent.verticalCenter }
                    AbstractButton {
                        anchors.verticalCenter: parent.verticalCenter
                        onClicked: root.composer.stop()
                        contentItem: Text { text: "Stop"; textFormat: Text.PlainText; font.pixelSize: 13; color: Theme.secondary }
                    }
                }
                Chip {
                    id: writeButton
                    visible: !root.composer.drafting
                    anchors.verticalCenter: parent.verticalCenter
                    leftPadding: 11
                    rightPadding: 11
                    topPadding: 5
                    bottomPadding: 5
                    tint: Theme.withAlpha(Theme.accent, 0.18)
                    textColor: Theme.accent
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                    text: root.composer.hasOwnText ? "Rewrite" : "Draft with AI"
                    onClicked: root.composer.write(root.composer.instruction, false)
                    ToolTip.visible: hovered
                    ToolTip.delay: 600
                    ToolTip.text: root.composer.hasOwnText ? "Rewrite the draft as described, or improve it if the box is empty"
                                                           : "Write the message from what you typed, or suggest a reply if the box is empty"
                    contentItem: Row {
                        spacing: 5
                        ComposerIcon { anchors.verticalCenter: parent.verticalCenter; name: "wand.and.stars"; size: 13; color: Theme.accent }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: writeButton.text
                            font: writeButton.font
                            color: Theme.accent
                            textFormat: Text.PlainText
                        }
                    }
                }
            }
        }
    }
}
