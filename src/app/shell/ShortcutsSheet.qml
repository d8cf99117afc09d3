import QtQuick
import QtQuick.Layouts
import Tandor

// "Keyboard Shortcuts": the table of keys in two columns of groups, closed with Done or
// Return.
Item {
    id: root
    signal done()
    // The key column of every group: 58 wide, or as wide as the widest cap where a key's
    // name is longer, so no cap runs into its action and the actions stay aligned.
    property real keyColumnWidth: 58

    implicitWidth: 560
    implicitHeight: column.implicitHeight + 44
    focus: true
    Keys.onReturnPressed: root.done()
    Keys.onEnterPressed: root.done()

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 22
        spacing: 16

        RowLayout {
            Layout.fillWidth: true
            Text {
                text: "Keyboard Shortcuts"
                font.pixelSize: 17
                font.weight: Font.Bold
                color: Theme.primary
            }
            Item { Layout.fillWidth: true }
            GlassButton {
                objectName: "shortcutsDone"
                text: "Done"
                prominent: true
                onClicked: root.done()
            }
        }

        GridLayout {
            Layout.fillWidth: true
            columns: 2
            rowSpacing: 18
            columnSpacing: 12
            Repeater {
                model: Shortcuts.groups
                delegate: ColumnLayout {
                    required property var modelData
                    Layout.fillWidth: true
                    Layout.preferredWidth: 10
                    Layout.alignment: Qt.AlignTop | Qt.AlignLeft
                    spacing: 7
                    Text {
                        text: modelData.title.toUpperCase()
                        font.pixelSize: 10
                        font.weight: Font.DemiBold
                        color: Theme.secondary
                    }
                    Repeater {
                        model: modelData.rows
                        delegate: RowLayout {
                            required property var modelData
                            Layout.fillWidth: true
                            spacing: 10
                            Item {
                                Layout.preferredWidth: root.keyColumnWidth
                                Layout.preferredHeight: cap.height
                                Layout.alignment: Qt.AlignTop
                                KeyCap {
                                    id: cap
                                    key: modelData.keys
                                    onImplicitWidthChanged: root.keyColumnWidth = Math.max(root.keyColumnWidth, implicitWidth)
                                    Component.onCompleted: root.keyColumnWidth = Math.max(root.keyColumnWidth, implicitWidth)
                                }
                            }
                            Text {
                                Layout.fillWidth: true
                                text: modelData.action
                                font.pixelSize: 13
                                color: Theme.primary
                                wrapMode: Text.Wrap
                            }
                        }
                    }
                }
            }
        }
    }
}
