import QtQuick
import QtQuick.Controls
import Tandor

// The capsule of formatting buttons over the body, with the round attach button at the
// right end.
Item {
    id: root
    required property ComposerState composer
    readonly property RichTextController editor: composer.editor

    implicitHeight: capsule.height + 16

    component Divider: Item {
        width: 11
        height: 16
        Rectangle { anchors.centerIn: parent; width: 1; height: 16; color: Theme.hairline }
    }

    Item {
        id: capsule
        x: 14
        anchors.verticalCenter: parent.verticalCenter
        width: buttons.width + 6
        height: buttons.height + 6
        GlassBackground { anchors.fill: parent; capsule: true }
        Row {
            id: buttons
            anchors.centerIn: parent
            spacing: 2
            FormatButton { iconName: "bold"; help: "Bold (Ctrl+B)"; active: root.editor.isBold; onClicked: root.editor.toggleBold() }
            FormatButton { iconName: "italic"; help: "Italic (Ctrl+I)"; active: root.editor.isItalic; onClicked: root.editor.toggleItalic() }
            FormatButton { iconName: "underline"; help: "Underline (Ctrl+U)"; active: root.editor.isUnderline; onClicked: root.editor.toggleUnderline() }
            FormatButton { iconName: "strikethrough"; help: "Strikethrough"; active: root.editor.isStrike; onClicked: root.editor.toggleStrike() }
            Divider { anchors.verticalCenter: parent.verticalCenter }
            FormatButton { iconName: "list.bullet"; help: "Bulleted list"; onClicked: root.editor.toggleList(false) }
            FormatButton { iconName: "list.number"; help: "Numbered list"; onClicked: root.editor.toggleList(true) }
            Divider { anchors.verticalCenter: parent.verticalCenter }
            FormatButton { iconName: "link"; help: "Add link (Ctrl+K)"; onClicked: root.editor.insertLink() }
            FormatButton { iconName: "textformat"; help: "Clear formatting"; onClicked: root.editor.clearFormatting() }
        }
    }

    Item {
        anchors.right: parent.right
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        width: 34
        height: 32
        GlassBackground { anchors.fill: parent; radius: height / 2; interactive: true }
        FormatButton {
            anchors.centerIn: parent
            iconName: "paperclip"
            help: "Attach files"
            onClicked: root.composer.importing = true
        }
    }
}
