import QtQuick
import QtQuick.Layouts
import Tandor

// One conversation of the thread list: two lines while the reader stands beside the list
// (`narrow`), else one line in aligned columns. It only draws.
Item {
    id: root
    property var row          // the row's values (the thread list's roles)
    property bool selected: false
    property bool narrow: false
    property var listState

    readonly property bool unread: row ? row.unread === true : false
    readonly property bool hovering: hover.hovered
    readonly property color personColor: unread ? Theme.primary : Theme.withAlpha(Theme.primary, 0.82)

    implicitHeight: narrow ? 54 : (Prefs.compact ? 30 : 36)

    HoverHandler { id: hover }

    // Highlight: selection wins over hover.
    Rectangle {
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        radius: 6
        visible: root.selected || root.hovering  // nothing to draw on the other rows
        color: root.selected ? Theme.withAlpha(Theme.accent, 0.16)
             : root.hovering ? Theme.withAlpha(Theme.primary, 0.04)
             : "transparent"
    }

    component UnreadDot: Rectangle {
        width: 6
        height: 6
        radius: 3
        color: root.unread ? Theme.accent : "transparent"
    }
    component PersonLine: Text {
        text: root.row ? root.row.personLine : ""
        textFormat: Text.PlainText
        font.pixelSize: 13
        font.weight: root.unread ? Font.DemiBold : Font.Normal
        color: root.personColor
        elide: Text.ElideRight
        maximumLineCount: 1
    }
    component Star: Symbol {
        visible: root.row ? root.row.flagged === true : false
        name: "star.fill"
        color: "#f5c400"
        lineWidth: 1.2
    }
    // The chips sit in a Row of their own: a Repeater straight inside a layout leaves the
    // layout holding chips it destroys when the row's values change during a resize.
    component Tags: Row {
        Layout.alignment: Qt.AlignVCenter
        visible: chips.count > 0
        spacing: 6
        Repeater {
            id: chips
            model: root.row && root.row.tags ? root.row.tags : []
            delegate: TagChip {
                required property var modelData
                anchors.verticalCenter: parent.verticalCenter
                tag: modelData
            }
        }
    }

    // Only the shape on show is made: a list creates its rows as they scroll into view.
    // ---- narrow: two lines ----
    Loader {
        active: root.narrow
        visible: active
        anchors.fill: parent
        anchors.leftMargin: 20
        anchors.rightMargin: 18
        sourceComponent: narrowLine
    }
    Component {
        id: narrowLine
        RowLayout {
            spacing: 9

            UnreadDot {
                Layout.alignment: Qt.AlignTop
                Layout.topMargin: 6 + 9
            }
            ColumnLayout {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter
                spacing: 2
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 6
                    PersonLine { Layout.fillWidth: true; Layout.minimumWidth: 0 }
                    Item { Layout.preferredWidth: 0 }
                    Star { size: 9.5 }
                    Text {
                        text: root.row ? root.row.shortDate : ""
                        textFormat: Text.PlainText
                        font.pixelSize: 11
                        color: Theme.withAlpha(Theme.primary, 0.45)
                    }
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 6
                    Tags {}
                    Text {
                        objectName: "narrowSubject"
                        Layout.fillWidth: true
                        Layout.minimumWidth: 0
                        text: root.row ? root.row.subjectShown : ""
                        textFormat: Text.PlainText
                        font.pixelSize: 12
                        color: Theme.secondary
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                }
            }
        }
    }

    // ---- wide: one line in columns ----
    Loader {
        active: !root.narrow
        visible: active
        anchors.fill: parent
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        sourceComponent: wideLine
    }
    Component {
        id: wideLine
        RowLayout {
            spacing: 10

            UnreadDot { Layout.alignment: Qt.AlignVCenter }
            Avatar {
                visible: Prefs.showAvatars
                Layout.alignment: Qt.AlignVCenter
                name: root.row ? root.row.personName : ""
                email: root.row ? root.row.personEmail : ""
                size: 20
            }
            RowLayout {
                Layout.preferredWidth: 196
                Layout.maximumWidth: 196
                Layout.minimumWidth: 196
                spacing: 5
                PersonLine {
                    objectName: "widePerson"
                    Layout.maximumWidth: 196 - (count.visible ? count.implicitWidth + 5 : 0)
                }
                Text {
                    id: count
                    visible: root.row ? root.row.messageCount >= 2 : false
                    text: root.row ? String(root.row.messageCount) : ""
                    font.pixelSize: 11
                    color: Theme.withAlpha(Theme.primary, 0.45)
                }
                Item { Layout.fillWidth: true }
            }
            RowLayout {
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                spacing: 7
                clip: true
                Tags {}
                Text {
                    visible: root.row ? root.row.actionTitle !== "" : false
                    text: root.row ? root.row.actionTitle : ""
                    font.pixelSize: 11
                    font.weight: Font.DemiBold
                    color: root.row && root.row.actionLabel === "needs_reply" ? Theme.accent : Qt.rgba(0.86, 0.55, 0.10, 1)
                }
                Text {
                    id: subject
                    objectName: "wideSubject"
                    // Whole points, so that a layout rounding down never cuts a subject that fits.
                    Layout.preferredWidth: Math.ceil(implicitWidth)
                    Layout.maximumWidth: Math.ceil(implicitWidth)
                    Layout.fillWidth: true
                    Layout.minimumWidth: Math.min(Math.ceil(implicitWidth), 120)
                    text: root.row ? root.row.subjectShown : ""
                    textFormat: Text.PlainText
                    font.pixelSize: 13
                    font.weight: root.unread ? Font.DemiBold : Font.Normal
                    color: root.personColor
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                Text {
                    objectName: "widePreview"
                    visible: Prefs.showPreview && text !== ""
                    // Grows only into the room the subject leaves: it is cut first.
                    Layout.fillWidth: true
                    Layout.preferredWidth: 0
                    Layout.maximumWidth: Math.ceil(implicitWidth)
                    Layout.minimumWidth: 0
                    text: root.row ? root.row.preview : ""
                    textFormat: Text.PlainText
                    font.pixelSize: 13
                    color: Theme.withAlpha(Theme.primary, 0.45)
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                // Takes what the subject and preview leave, so the columns stay put.
                Item { Layout.fillWidth: true; Layout.preferredWidth: 0 }
            }
            Item { Layout.preferredWidth: 8; Layout.minimumWidth: 8 }
            CodeChip {
                visible: root.row ? root.row.loginCode !== "" : false
                Layout.alignment: Qt.AlignVCenter
                code: root.row ? root.row.loginCode : ""
                listState: root.listState
            }
            Symbol {
                visible: root.row ? root.row.hasAttachments === true : false
                name: "paperclip"
                size: 10.5
                color: Theme.withAlpha(Theme.primary, 0.45)
            }
            Star { size: 10 }
            Text {
                Layout.minimumWidth: 52
                horizontalAlignment: Text.AlignRight
                text: root.row ? root.row.shortDate : ""
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: root.unread ? Theme.primary : Theme.secondary
                opacity: 0.75
            }
        }
    }
}
