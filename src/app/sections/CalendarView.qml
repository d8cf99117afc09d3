import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tandor

// The calendar section: a month of whole weeks whose days show up to three entries, and
// beside it the selected day's entries, each leading back to where it came from.
Item {
    id: root
    objectName: "calendarView"
    readonly property color tertiary: Theme.withAlpha(Theme.primary, 0.45)

    CalendarSection {
        id: section
        objectName: "calendarSection"
        appModel: Shell.model
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        // ---- the month ----
        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumWidth: 70
            spacing: 0
            SectionBar {
                Layout.fillWidth: true
                title: section.monthTitle
                GlassBackground {
                    capsule: true
                    interactive: true
                    width: monthControls.implicitWidth + 6
                    height: monthControls.implicitHeight + 6
                    Row {
                        id: monthControls
                        anchors.centerIn: parent
                        spacing: 0
                        SymbolButton {
                            objectName: "previousMonth"
                            iconName: "chevron.left"
                            help: "Previous month"
                            size: 30
                            onClicked: section.shift(-1)
                        }
                        AbstractButton {
                            id: todayButton
                            objectName: "todayButton"
                            height: 30
                            leftPadding: 8
                            rightPadding: 8
                            focusPolicy: Qt.NoFocus
                            hoverEnabled: true
                            onClicked: section.goToday()
                            background: null
                            contentItem: Text {
                                text: "Today"
                                textFormat: Text.PlainText
                                font.pixelSize: 13
                                font.weight: Font.Medium
                                color: todayButton.down ? Theme.secondary : Theme.primary
                                verticalAlignment: Text.AlignVCenter
                            }
                        }
                        SymbolButton {
                            objectName: "nextMonth"
                            iconName: "chevron.right"
                            help: "Next month"
                            size: 30
                            onClicked: section.shift(1)
                        }
                    }
                }
            }
            RowLayout {
                objectName: "weekdayRow"
                Layout.fillWidth: true
                Layout.bottomMargin: 5
                spacing: 0
                Repeater {
                    model: section.weekdays
                    delegate: Text {
                        required property string modelData
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        leftPadding: 9
                        text: modelData
                        textFormat: Text.PlainText
                        font.pixelSize: 11
                        font.weight: Font.Medium
                        color: root.tertiary
                        elide: Text.ElideRight
                    }
                }
            }
            Hairline { Layout.fillWidth: true }
            Item {
                id: grid
                objectName: "monthGrid"
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                readonly property real cellWidth: width / 7
                readonly property real cellHeight: height / Math.max(1, section.rows)

                // Six weeks of cells made once: a month change updates them in place, and a
                // shorter month hides its last row.
                Repeater {
                    model: 42
                    delegate: Item {
                        id: cell
                        required property int index
                        readonly property var modelData: section.cells[index] || ({ day: 0, inMonth: false, today: false,
                                                                                  selected: false, chips: [], more: 0 })
                        objectName: "dayCell_" + index
                        visible: index < section.rows * 7
                        x: (index % 7) * grid.cellWidth
                        y: Math.floor(index / 7) * grid.cellHeight
                        width: grid.cellWidth
                        height: grid.cellHeight

                        Rectangle {
                            anchors.fill: parent
                            color: cell.modelData.selected ? Theme.withAlpha(Prefs.accentColor, 0.16) : "transparent"
                        }
                        Column {
                            anchors.fill: parent
                            anchors.margins: 6
                            spacing: 2
                            clip: true
                            Rectangle {
                                width: Math.max(20, dayNumber.implicitWidth + 6)
                                height: 20
                                radius: 10
                                color: cell.modelData.today ? Prefs.accentColor : "transparent"
                                Text {
                                    id: dayNumber
                                    objectName: "dayNumber"
                                    anchors.centerIn: parent
                                    text: String(cell.modelData.day)
                                    textFormat: Text.PlainText
                                    font.pixelSize: 12
                                    font.bold: cell.modelData.today
                                    color: cell.modelData.today ? "white"
                                         : cell.modelData.inMonth ? Theme.primary
                                         : Theme.withAlpha(Theme.secondary, 0.5)
                                }
                            }
                            Repeater {
                                model: cell.modelData.chips
                                delegate: Row {
                                    id: chip
                                    required property var modelData
                                    width: parent.width
                                    spacing: 4
                                    Rectangle {
                                        anchors.verticalCenter: parent.verticalCenter
                                        width: 5
                                        height: 5
                                        radius: 2.5
                                        color: chip.modelData.color
                                    }
                                    Text {
                                        objectName: "chipTitle"
                                        width: chip.width - 9
                                        text: chip.modelData.title
                                        textFormat: Text.PlainText
                                        font.pixelSize: 11
                                        maximumLineCount: 1
                                        elide: Text.ElideRight
                                        color: cell.modelData.inMonth ? Theme.withAlpha(Theme.primary, 0.85) : Theme.secondary
                                    }
                                }
                            }
                            Text {
                                objectName: "moreLine"
                                visible: cell.modelData.more > 0
                                text: "+" + cell.modelData.more + " more"
                                textFormat: Text.PlainText
                                font.pixelSize: 10
                                color: root.tertiary
                            }
                        }
                        Hairline {
                            vertical: true
                            anchors.right: parent.right
                            anchors.top: parent.top
                            anchors.bottom: parent.bottom
                            opacity: 0.6
                        }
                        Hairline {
                            anchors.left: parent.left
                            anchors.right: parent.right
                            anchors.bottom: parent.bottom
                            opacity: 0.6
                        }
                        TapHandler { onTapped: section.select(cell.index) }
                    }
                }
            }
        }

        Hairline { vertical: true; Layout.fillHeight: true }

        // ---- the selected day ----
        ColumnLayout {
            objectName: "dayList"
            Layout.preferredWidth: 300
            Layout.maximumWidth: 300
            Layout.fillHeight: true
            spacing: 0
            SectionBar {
                Layout.fillWidth: true
                title: section.dayTitle
            }
            Hairline { Layout.fillWidth: true }
            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true
                Text {
                    objectName: "nothingOnThisDay"
                    visible: section.dayItems.length === 0
                    x: 6
                    y: 6
                    width: parent.width - 12
                    padding: 14
                    text: "Nothing on this day."
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    color: root.tertiary
                    wrapMode: Text.Wrap
                }
                ListView {
                    objectName: "dayEntries"
                    visible: section.dayItems.length > 0
                    anchors.fill: parent
                    clip: true
                    spacing: 2
                    topMargin: 6
                    bottomMargin: 6
                    leftMargin: 6
                    rightMargin: 6
                    model: section.dayItems
                    ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn; visible: parent.contentHeight > parent.height }
                    delegate: ListRow {
                        id: entryRow
                        required property var modelData
                        width: ListView.view.width - 12
                        onClicked: section.open(modelData.id)
                        RowLayout {
                            width: parent.width
                            spacing: 10
                            Item {
                                Layout.preferredWidth: 18
                                Layout.preferredHeight: 14
                                Layout.alignment: Qt.AlignTop
                                Symbol {
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    y: 1
                                    name: entryRow.modelData.icon
                                    size: 13
                                    color: entryRow.modelData.color
                                }
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                Layout.alignment: Qt.AlignTop
                                spacing: 1
                                Text {
                                    objectName: "entryTitle"
                                    Layout.fillWidth: true
                                    text: entryRow.modelData.title
                                    textFormat: Text.PlainText
                                    font.pixelSize: 13
                                    font.weight: Font.Medium
                                    color: Theme.primary
                                    wrapMode: Text.Wrap
                                    maximumLineCount: 2
                                    elide: Text.ElideRight
                                }
                                Text {
                                    objectName: "entryDetail"
                                    Layout.fillWidth: true
                                    text: entryRow.modelData.detail
                                    textFormat: Text.PlainText
                                    font.pixelSize: 12
                                    color: Theme.secondary
                                    maximumLineCount: 1
                                    elide: Text.ElideRight
                                }
                            }
                        }
                    }
                }
            }
            Hairline { Layout.fillWidth: true }
            ColumnLayout {
                objectName: "calendarFooter"
                Layout.fillWidth: true
                Layout.margins: 12
                spacing: 6
                RowLayout {
                    visible: section.allowed
                    Layout.fillWidth: true
                    spacing: 5
                    Symbol {
                        Layout.alignment: Qt.AlignTop
                        name: "checkmark.circle"
                        size: 12
                        color: Theme.secondary
                    }
                    Text {
                        Layout.fillWidth: true
                        text: "Showing your calendars and dates found in mail"
                        textFormat: Text.PlainText
                        font.pixelSize: 12
                        color: Theme.secondary
                        wrapMode: Text.Wrap
                    }
                }
                Text {
                    objectName: "calendarProblem"
                    visible: section.allowed && section.problem !== ""
                    Layout.fillWidth: true
                    text: section.problem
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    color: Theme.secondary
                    wrapMode: Text.Wrap
                }
                Text {
                    visible: !section.allowed && section.denied
                    Layout.fillWidth: true
                    text: "Calendar access is off: Tandor can't read or create its calendar folder, " + section.place
                          + ". Check the folder's permissions to see your events here."
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    color: Theme.secondary
                    wrapMode: Text.Wrap
                }
                Text {
                    visible: !section.allowed && !section.denied
                    Layout.fillWidth: true
                    text: "Showing dates found in your mail, scheduled messages and reminders."
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    color: Theme.secondary
                    wrapMode: Text.Wrap
                }
                GlassButton {
                    objectName: "showCalendarsButton"
                    visible: !section.allowed && !section.denied
                    text: "Also Show My Calendars"
                    font.pixelSize: 12
                    topPadding: 3
                    bottomPadding: 3
                    leftPadding: 10
                    rightPadding: 10
                    ToolTip.visible: hovered
                    ToolTip.delay: 600
                    ToolTip.text: "Includes every calendar file (.ics) in " + section.place
                                  + ", such as calendars exported from another app. Tandor never changes or deletes their events."
                    onClicked: section.askAccess()
                }
            }
        }
    }
}
