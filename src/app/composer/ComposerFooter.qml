import QtQuick
import QtQuick.Controls
import Tandor

// The composer's bottom row: attach, templates, the reminder and discard in a capsule,
// the last AI failure or note, then Send later (with a custom time) and Send.
Item {
    id: root
    required property ComposerState composer
    implicitHeight: 38 + 24

    component MenuLabel: AbstractButton {
        id: menuButton
        property string symbol
        property color iconColor: Theme.secondary
        property string help
        property AppMenu menu: null
        width: 30
        height: 30
        hoverEnabled: true
        // A click leaves the keys in the message's text, where its menu gives them back.
        focusPolicy: Qt.TabFocus
        // No tip over the button's own open menu, which it would cover.
        ToolTip.visible: hovered && help !== "" && !(menu && menu.visible)
        ToolTip.delay: 600
        ToolTip.text: help
        background: Rectangle { radius: 9; color: menuButton.hovered ? Theme.withAlpha(Theme.primary, 0.09) : "transparent" }
        contentItem: Item { ComposerIcon { anchors.centerIn: parent; name: menuButton.symbol; size: 15; color: menuButton.iconColor } }
    }

    Item {
        id: tools
        x: 16
        anchors.verticalCenter: parent.verticalCenter
        width: toolRow.width + 6
        height: toolRow.height + 6
        GlassBackground { anchors.fill: parent; capsule: true; interactive: true }
        Row {
            id: toolRow
            anchors.centerIn: parent
            spacing: 2
            IconButton {
                objectName: "attachButton"
                iconName: "paperclip"
                help: "Attach files"
                size: 30
                onClicked: root.composer.importing = true
            }
            MenuLabel {
                id: templatesButton
                objectName: "templatesButton"
                symbol: "text.badge.plus"
                help: "Insert a saved template"
                menu: templatesMenu
                onClicked: templatesMenu.open()
                AppMenu {
                    id: templatesMenu
                    objectName: "templatesMenu"
                    y: -height
                    // Rebuilt each time it opens, from the templates as they are then: one
                    // entry per template above the divider, and "Delete Template" only
                    // while there is a template to delete.
                    property var templateItems: []
                    property var deleteMenu: null
                    onAboutToShow: rebuild()
                    function rebuild() {
                        for (const item of templateItems) templatesMenu.removeItem(item);
                        templateItems = [];
                        if (deleteMenu) templatesMenu.removeMenu(deleteMenu);
                        deleteMenu = null;
                        const templates = root.composer.templates;
                        const made = [];
                        for (let i = 0; i < templates.length; ++i) {
                            const item = templateEntry.createObject(null, { text: templates[i].name, templateID: templates[i].id, deleting: false });
                            templatesMenu.insertItem(1 + i, item);  // after "No templates yet"
                            made.push(item);
                        }
                        templateItems = made;
                        if (templates.length === 0) return;
                        const menu = deleteTemplates.createObject(null);
                        for (const t of templates)
                            menu.addItem(templateEntry.createObject(null, { text: t.name, templateID: t.id, deleting: true }));
                        templatesMenu.addMenu(menu);
                        deleteMenu = menu;
                    }
                    PlainMenuItem { text: "No templates yet"; enabled: false; visible: root.composer.templates.length === 0; height: visible ? implicitHeight : 0 }
                    MenuLine {}
                    PlainMenuItem {
                        text: "Save This Message as a Template\u2026"
                        enabled: root.composer.canSaveTemplate
                        onTriggered: root.composer.beginSavingTemplate()
                    }
                }
                Component {
                    id: templateEntry
                    PlainMenuItem {
                        property string templateID
                        property bool deleting
                        onTriggered: deleting ? root.composer.deleteTemplate(templateID) : root.composer.insertTemplate(templateID)
                    }
                }
                Component {
                    id: deleteTemplates
                    AppMenu { title: "Delete Template" }
                }
            }
            MenuLabel {
                objectName: "reminderButton"
                readonly property bool on: root.composer.hasDraft && root.composer.remindDays >= 1
                symbol: on ? "bell.badge.fill" : "bell"
                iconColor: on ? Theme.accent : Theme.secondary
                help: root.composer.reminderHelp
                menu: reminderMenu
                onClicked: reminderMenu.open()
                AppMenu {
                    id: reminderMenu
                    y: -height
                    PlainMenuItem { text: "Remind me if nobody replies in"; enabled: false }
                    Repeater {
                        model: Dates.reminderChoices()
                        PlainMenuItem {
                            required property var modelData
                            text: modelData.label
                            checkable: true
                            checked: root.composer.hasDraft && root.composer.remindDays === modelData.days
                            onTriggered: root.composer.setReminder(modelData.days, root.composer.remindDays !== modelData.days)
                        }
                    }
                }
            }
            IconButton {
                iconName: "trash"
                help: "Discard draft"
                size: 30
                onClicked: root.composer.discard()
            }
        }
    }

    // The last AI write: its failure (orange) or a note, and the way back to the body
    // from before it when part of an answer took its place.
    Row {
        id: aiLine
        objectName: "aiLine"
        readonly property bool failed: root.composer.aiError !== ""
        anchors.left: tools.right
        anchors.leftMargin: 8
        anchors.right: sendLater.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        visible: failed || root.composer.aiNote !== "" || root.composer.canRestoreBody
        spacing: 5
        ComposerIcon {
            id: warning
            name: aiLine.failed ? "exclamationmark.triangle" : "sparkles"
            size: 13
            color: aiLine.failed ? "orange" : Theme.secondary
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            width: parent.width - warning.width - 5 - (restore.visible ? restore.width + 5 : 0)
            anchors.verticalCenter: parent.verticalCenter
            text: aiLine.failed ? root.composer.aiError : root.composer.aiNote
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            font.pixelSize: 12
            color: aiLine.failed ? "orange" : Theme.secondary
        }
        AbstractButton {
            id: restore
            objectName: "restoreBody"
            visible: root.composer.canRestoreBody
            anchors.verticalCenter: parent.verticalCenter
            hoverEnabled: true
            ToolTip.visible: hovered
            ToolTip.delay: 600
            ToolTip.text: "Put back the text from before the AI wrote (Ctrl+Z does it too)"
            onClicked: root.composer.restoreBody()
            contentItem: Text {
                text: "Restore Previous Text"
                textFormat: Text.PlainText
                font.pixelSize: 12
                font.weight: Font.Medium
                font.underline: restore.hovered
                color: Theme.accent
            }
            background: Item {}
        }
    }

    AbstractButton {
        id: sendLater
        objectName: "sendLater"
        anchors.right: send.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        width: 38
        height: 38
        visible: root.composer.canSendLater
        enabled: root.composer.canSend
        hoverEnabled: true
        focusPolicy: Qt.TabFocus
        ToolTip.visible: hovered && !laterMenu.visible && !(timePicker.item && timePicker.item.visible)
        ToolTip.delay: 600
        ToolTip.text: root.composer.canSend ? "Send later" : "Add a recipient to schedule"
        onClicked: {
            laterChoices.model = Dates.sendLaterChoices(new Date());
            laterMenu.open();
        }
        background: GlassBackground { capsule: true; interactive: true }
        contentItem: Item {
            Icon { anchors.centerIn: parent; name: "clock"; size: 15; lineWidth: 2; color: root.composer.canSend ? Theme.accent : Theme.secondary }
        }
        AppMenu {
            id: laterMenu
            y: -height
            PlainMenuItem { text: "Send later"; enabled: false }
            Repeater {
                id: laterChoices
                PlainMenuItem {
                    required property var modelData
                    text: modelData.text
                    onTriggered: root.composer.sendAt(modelData.date)
                }
            }
            MenuLine {}
            PlainMenuItem { text: "Pick Date and Time\u2026"; onTriggered: root.composer.pickTime() }
        }
    }

    AbstractButton {
        id: send
        objectName: "sendButton"
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        height: 38
        leftPadding: 20
        rightPadding: 20
        enabled: root.composer.canSend
        hoverEnabled: true
        onClicked: root.composer.sendNow()
        ToolTip.visible: hovered
        ToolTip.delay: 600
        ToolTip.text: root.composer.canSend ? "Send" : "Add a recipient to send"
        background: Rectangle {
            radius: height / 2
            color: Theme.withAlpha(Theme.accent, root.composer.canSend ? 1 : 0.45)
            border.width: 1
            border.color: Theme.hairline
        }
        contentItem: Row {
            spacing: 8
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "Send"
                textFormat: Text.PlainText
                font.pixelSize: 14
                font.weight: Font.DemiBold
                color: "white"
            }
            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: keyCap.width + 10
                height: keyCap.height + 3
                radius: 4
                color: Qt.rgba(1, 1, 1, 0.22)
                Text {
                    id: keyCap
                    anchors.centerIn: parent
                    text: Shortcuts.label("Ctrl+Return")
                    textFormat: Text.PlainText
                    font.pixelSize: 11
                    font.weight: Font.DemiBold
                    color: "white"
                }
            }
        }
    }

    Shortcut {
        sequences: ["Ctrl+Return", "Ctrl+Enter"]
        enabled: root.composer.canSend
        onActivated: root.composer.sendNow()
    }

    // The custom time's popover, made the first time it is asked for and kept: its month
    // grid and fields would be about a quarter of the work of making every composer.
    Loader {
        id: timePicker
        active: root.composer.pickingTime || item !== null
        sourceComponent: Component {
            Popup {
                id: timePopup
                objectName: "timePopup"
                parent: sendLater
                // Above the Send later control, which sits at the foot of its window, and never
                // outside the window.
                x: sendLater.width - width
                y: -height - 6
                margins: 8
                width: 280
                padding: 16
                visible: root.composer.pickingTime
                // It takes the keys while open, so Escape closes it.
                focus: true
                onClosed: root.composer.pickingTime = false
                // Any day from today on; the month on show and the chosen day are local dates.
                property date today: new Date()
                property date shownMonth: new Date()
                property date chosenDay: new Date()
                onAboutToShow: {
                    const t = root.composer.customTime;
                    const now = new Date();
                    today = new Date(now.getFullYear(), now.getMonth(), now.getDate());
                    chosenDay = new Date(t.getFullYear(), t.getMonth(), t.getDate());
                    shownMonth = new Date(t.getFullYear(), t.getMonth(), 1);
                    hour.value = t.getHours();
                    minute.value = t.getMinutes();
                }
                function showMonth(step) {
                    const m = new Date(shownMonth.getFullYear(), shownMonth.getMonth() + step, 1);
                    if (m >= new Date(today.getFullYear(), today.getMonth(), 1)) shownMonth = m;
                }
                function chosen() {
                    return new Date(chosenDay.getFullYear(), chosenDay.getMonth(), chosenDay.getDate(), hour.value, minute.value, 0, 0);
                }

                background: Rectangle { radius: 10; color: Theme.panelColor; border.width: 1; border.color: Theme.hairline }
                contentItem: Column {
                    spacing: 12
                    // Return schedules, as the popover's default action.
                    Shortcut {
                        sequences: ["Return", "Enter"]
                        enabled: timePopup.opened
                        onActivated: schedule.clicked()
                    }
                    Text { text: "Send at"; textFormat: Text.PlainText; font.pixelSize: 13; font.weight: Font.DemiBold; color: Theme.primary }
                    Column {
                        width: 248
                        spacing: 4
                        Item {
                            width: parent.width
                            height: 24
                            Text {
                                objectName: "shownMonth"
                                anchors.left: parent.left
                                anchors.verticalCenter: parent.verticalCenter
                                text: timePopup.shownMonth.toLocaleDateString(Qt.locale(), "MMMM yyyy")
                                textFormat: Text.PlainText
                                font.pixelSize: 13
                                font.weight: Font.Medium
                                color: Theme.primary
                            }
                            Row {
                                anchors.right: parent.right
                                anchors.verticalCenter: parent.verticalCenter
                                spacing: 2
                                IconButton {
                                    objectName: "previousMonth"
                                    iconName: "chevron.left"
                                    help: "Previous month"
                                    size: 24
                                    enabled: timePopup.shownMonth > new Date(timePopup.today.getFullYear(), timePopup.today.getMonth(), 1)
                                    onClicked: timePopup.showMonth(-1)
                                }
                                IconButton {
                                    objectName: "nextMonth"
                                    iconName: "chevron.right"
                                    help: "Next month"
                                    size: 24
                                    onClicked: timePopup.showMonth(1)
                                }
                            }
                        }
                        DayOfWeekRow {
                            width: parent.width
                            locale: Qt.locale()
                            delegate: Text {
                                required property string shortName
                                text: shortName
                                textFormat: Text.PlainText
                                horizontalAlignment: Text.AlignHCenter
                                font.pixelSize: 11
                                color: Theme.secondary
                            }
                        }
                        MonthGrid {
                            id: days
                            width: parent.width
                            height: 6 * 28  // a month always spans six rows
                            month: timePopup.shownMonth.getMonth()
                            year: timePopup.shownMonth.getFullYear()
                            locale: Qt.locale()
                            spacing: 0
                            delegate: Rectangle {
                                id: dayCell
                                required property var model
                                readonly property bool inMonth: model.month === days.month
                                readonly property bool past: model.date < timePopup.today
                                readonly property bool picked: model.date.getTime() === timePopup.chosenDay.getTime()
                                objectName: inMonth ? "day-" + model.day : ""
                                implicitHeight: 28
                                radius: 14
                                color: picked ? Theme.accentFill : "transparent"
                                // A past day can't be picked and is drawn dim; a day of the months
                                // around can, and is drawn readable but quieter than the month's own.
                                enabled: !past
                                Text {
                                    anchors.centerIn: parent
                                    text: dayCell.model.day
                                    textFormat: Text.PlainText
                                    font.pixelSize: 12
                                    font.weight: dayCell.model.today ? Font.Bold : Font.Normal
                                    color: dayCell.picked ? "white"
                                           : dayCell.past ? Theme.withAlpha(Theme.secondary, 0.5)
                                           : dayCell.inMonth ? Theme.primary : Theme.secondary
                                }
                                TapHandler {
                                    onTapped: timePopup.chosenDay = dayCell.model.date
                                }
                            }
                        }
                    }
                    Row {
                        spacing: 6
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: "Time"
                            textFormat: Text.PlainText
                            font.pixelSize: 12
                            color: Theme.secondary
                        }
                        SpinBox { id: hour; objectName: "hour"; from: 0; to: 23; width: 80; editable: true }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: ":"
                            textFormat: Text.PlainText
                            font.pixelSize: 13
                            color: Theme.primary
                        }
                        // A clock's minutes: "22:02", never "22:2".
                        SpinBox {
                            id: minute
                            objectName: "minute"
                            from: 0
                            to: 59
                            width: 80
                            editable: true
                            textFromValue: (value) => String(value).padStart(2, "0")
                            valueFromText: (text) => parseInt(text, 10)
                        }
                    }
                    Text {
                        width: 248
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                        text: "Sent while Tandor is running. If your computer is off then, it goes out when Tandor next opens."
                        font.pixelSize: 11
                        color: Theme.secondary
                    }
                    Row {
                        anchors.right: parent.right
                        spacing: 8
                        GlassButton { text: "Cancel"; onClicked: root.composer.pickingTime = false }
                        GlassButton {
                            id: schedule
                            objectName: "schedule"
                            text: "Schedule"
                            prominent: true
                            onClicked: {
                                root.composer.customTime = timePopup.chosen();
                                root.composer.scheduleCustom();
                            }
                        }
                    }
                }
            }
        }
    }
}
