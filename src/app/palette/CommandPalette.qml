import QtQuick
import QtQuick.Controls
import Tandor

// The floating panel over the main window in which the user searches mail, runs a command,
// asks the assistant or picks a snooze time, from one field and the keyboard. The root
// view shows it while the model's palette holds a mode.
Item {
    id: root
    objectName: "commandPalette"
    property var appModel
    property string mode: "commands"
    // It holds the keys while it shows (the key router reads this): what its field leaves
    // reaches no command of the window under it.
    readonly property bool holdsKeys: true

    readonly property alias paletteState: paletteModel
    readonly property var rows: paletteModel.rows

    implicitWidth: 620
    implicitHeight: column.height
    width: implicitWidth
    height: implicitHeight

    CommandPaletteModel {
        id: paletteModel
        appModel: root.appModel
        mode: root.mode
    }

    // Shadow under the glass.
    Rectangle {
        anchors.fill: glass
        anchors.topMargin: 8
        anchors.bottomMargin: -6
        anchors.leftMargin: 4
        anchors.rightMargin: 4
        radius: 18
        color: Qt.rgba(0, 0, 0, 0.1)
    }
    // The glass, nearly opaque: nothing here blurs what lies behind, so the rows must not
    // compete with the window's text showing through.
    Rectangle {
        id: glass
        anchors.fill: column
        radius: 18
        color: Theme.dark ? Qt.rgba(0.16, 0.16, 0.175, 0.97) : Qt.rgba(0.99, 0.99, 0.995, 0.97)
        border.width: 1
        border.color: Theme.hairline
    }

    Column {
        id: column
        width: parent.width
        spacing: 0

        Item {
            width: parent.width
            height: field.implicitHeight + 26
            PaletteSymbol {
                id: headerIcon
                anchors.left: parent.left
                anchors.leftMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                name: root.mode === "snooze" ? "clock" : "magnifyingglass"
                color: Theme.secondary
                size: 17
            }
            TextField {
                id: field
                objectName: "paletteField"
                anchors.left: headerIcon.right
                anchors.leftMargin: 10
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                background: null
                padding: 0
                font.pixelSize: 17
                color: Theme.primary
                placeholderText: root.mode === "snooze" ? "Snooze until\u2026" : "Search mail, run a command, or ask a question"
                placeholderTextColor: Theme.withAlpha(Theme.primary, 0.35)
                text: paletteModel.query
                onTextEdited: paletteModel.query = text
                Component.onCompleted: forceActiveFocus()

                Keys.onPressed: (event) => {
                    switch (event.key) {
                    case Qt.Key_Return:
                    case Qt.Key_Enter:
                        // Not held with Ctrl: that is a reply's Send, typed here, and runs no row.
                        if (event.modifiers & (Qt.ControlModifier | Qt.AltModifier | Qt.MetaModifier)) return;
                        paletteModel.run();
                        break;
                    case Qt.Key_Down:
                        paletteModel.moveDown();
                        break;
                    case Qt.Key_Up:
                        paletteModel.moveUp();
                        break;
                    case Qt.Key_Escape:
                        paletteModel.close();
                        break;
                    default:
                        return;
                    }
                    event.accepted = true;
                }
            }
        }

        Rectangle {
            visible: list.count > 0
            width: parent.width
            height: 1
            color: Theme.hairline
            opacity: 0.6
        }

        ListView {
            id: list
            objectName: "paletteList"
            visible: count > 0
            width: parent.width
            height: count > 0 ? Math.min(contentHeight + 12, 380) : 0
            topMargin: 6
            bottomMargin: 6
            leftMargin: 6
            rightMargin: 6
            spacing: 1
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: paletteModel.rows
            currentIndex: paletteModel.selection
            highlightFollowsCurrentItem: false
            ScrollBar.vertical: ScrollBar {}
            onCurrentIndexChanged: positionViewAtIndex(currentIndex, ListView.Contain)

            delegate: Rectangle {
                id: row
                required property var modelData
                required property int index
                readonly property bool selected: index === paletteModel.selection
                objectName: "paletteRow-" + modelData.id
                width: list.width - 12
                height: 32
                radius: 8
                color: selected ? Theme.withAlpha(Theme.accent, 0.16) : "transparent"

                PaletteSymbol {
                    id: icon
                    anchors.left: parent.left
                    anchors.leftMargin: 10 + 2
                    anchors.verticalCenter: parent.verticalCenter
                    name: row.modelData.icon
                    size: 15
                    color: row.selected ? Theme.accent : Theme.secondary
                }
                Text {
                    id: title
                    anchors.left: parent.left
                    anchors.leftMargin: 10 + 20 + 10
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, parent.width - x - trailing.width - 28)
                    text: row.modelData.title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: 14
                    color: Theme.primary
                }
                Text {
                    anchors.left: title.right
                    anchors.leftMargin: 10
                    anchors.right: trailing.left
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    visible: row.modelData.detail !== ""
                    text: row.modelData.detail
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: 14
                    color: Theme.secondary
                }
                Item {
                    id: trailing
                    anchors.right: parent.right
                    anchors.rightMargin: 10
                    anchors.verticalCenter: parent.verticalCenter
                    width: cap.visible ? cap.width : 0
                    height: cap.height
                    KeyCap {
                        id: cap
                        visible: row.modelData.key !== ""
                        key: row.modelData.key
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: paletteModel.runAt(row.index)
                }
            }
        }
    }
}
