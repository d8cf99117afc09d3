import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tandor

// A small card of work still under way in the sidebar: an icon, a title and a detail of
// a line or two; a click opens it, the close button (shown under the pointer) removes it, and an
// optional context menu offers the rest.
Item {
    id: root
    property string icon
    property color tint: Theme.accent
    property string title
    property string detail
    property bool dimmed: false
    property string closeHelp
    property string help
    // Drafts are filled with the accent at 0.16, lightened when not under the pointer.
    property bool draftLook: false
    property Menu menu: null
    signal opened()
    signal closed()

    readonly property bool hovering: hover.hovered

    implicitHeight: card.implicitHeight + 3
    implicitWidth: 214

    HoverHandler { id: hover }
    ToolTip.visible: hover.hovered && root.help !== ""
    ToolTip.delay: 700
    ToolTip.text: root.help

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onClicked: (mouse) => {
            if (mouse.button === Qt.RightButton) {
                if (root.menu) root.menu.popup();
            } else {
                root.opened();
            }
        }
    }

    Rectangle {
        id: card
        x: 10
        width: root.width - 20
        implicitHeight: row.implicitHeight + 12
        height: implicitHeight
        radius: 9
        opacity: !root.draftLook && root.dimmed ? 0.7 : 1
        color: root.draftLook ? Theme.withAlpha(Theme.accent, 0.16 * (root.hovering ? 1 : 0.6))
                              : Theme.withAlpha(root.tint, root.hovering ? 0.18 : 0.10)

        RowLayout {
            id: row
            anchors.fill: parent
            anchors.leftMargin: 10
            anchors.rightMargin: 10
            anchors.topMargin: 6
            anchors.bottomMargin: 6
            spacing: 8

            Item {
                Layout.preferredWidth: 18
                Layout.preferredHeight: 14
                Symbol {
                    anchors.centerIn: parent
                    name: root.icon
                    size: 13
                    lineWidth: 2
                    color: root.tint
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                spacing: 0
                Text {
                    Layout.fillWidth: true
                    text: root.title
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    font.weight: Font.Medium
                    color: Theme.primary
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                // A second line rather than cut words: a card that warns says what is
                // wrong in words that do not fit one line of the sidebar.
                Text {
                    Layout.fillWidth: true
                    text: root.detail
                    textFormat: Text.PlainText
                    font.pixelSize: 11
                    color: Theme.secondary
                    wrapMode: Text.Wrap
                    elide: Text.ElideRight
                    maximumLineCount: 2
                }
            }
            AbstractButton {
                Layout.preferredWidth: 18
                Layout.preferredHeight: 18
                opacity: root.hovering ? 1 : 0
                focusPolicy: Qt.NoFocus
                hoverEnabled: true
                ToolTip.visible: hovered
                ToolTip.text: root.closeHelp
                background: null
                contentItem: Item {
                    Symbol {
                        anchors.centerIn: parent
                        name: "xmark"
                        size: 9
                        lineWidth: 2.6
                        color: Theme.secondary
                    }
                }
                onClicked: root.closed()
            }
        }
    }
}
