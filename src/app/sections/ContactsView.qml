import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tandor

// The contacts section: the people who wrote to the user, from the stored mail, and the
// chosen person's detail with their recent conversations.
Item {
    id: root
    objectName: "contactsView"
    readonly property var tertiary: Theme.withAlpha(Theme.primary, 0.45)

    ContactsSection {
        id: section
        objectName: "contactsSection"
        appModel: Shell.model
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        ColumnLayout {
            Layout.preferredWidth: 340
            Layout.maximumWidth: 340
            Layout.fillHeight: true
            spacing: 0
            SectionBar {
                Layout.fillWidth: true
                title: "Contacts"
                detail: section.contacts.length > 0 ? String(section.contacts.length) : ""
                Row {
                    spacing: 6
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "People only"
                        textFormat: Text.PlainText
                        font.pixelSize: 12
                        color: Theme.primary
                    }
                    SmallSwitch {
                        objectName: "peopleOnly"
                        anchors.verticalCenter: parent.verticalCenter
                        checked: section.peopleOnly
                        onToggled: section.peopleOnly = checked
                        ToolTip.visible: hovered
                        ToolTip.text: "Leave out newsletters and automated senders"
                        ToolTip.delay: 600
                    }
                }
            }
            SearchField {
                objectName: "contactsSearch"
                Layout.fillWidth: true
                Layout.leftMargin: 12
                Layout.rightMargin: 12
                Layout.bottomMargin: 10
                placeholder: "Search by name or address"
                onTextChanged: section.search = text
            }
            Hairline { Layout.fillWidth: true }
            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true
                EmptyState {
                    visible: section.contacts.length === 0
                    anchors.fill: parent
                    icon: "person.2"
                    title: "No contacts yet"
                    detail: "People appear here once they have written to you."
                }
                ListView {
                    objectName: "contactList"
                    visible: section.contacts.length > 0
                    anchors.fill: parent
                    clip: true
                    spacing: 1
                    topMargin: 6
                    bottomMargin: 6
                    leftMargin: 6
                    rightMargin: 6
                    model: section.contacts
                    ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
                    delegate: ListRow {
                        required property var modelData
                        width: ListView.view.width - 12
                        selected: section.selected !== undefined && section.selected !== null && section.selected.id === modelData.id
                        onClicked: section.select(modelData.id)
                        RowLayout {
                            width: parent.width
                            spacing: 10
                            Avatar { name: modelData.name; email: modelData.email; size: 28 }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 1
                                Text {
                                    Layout.fillWidth: true
                                    text: modelData.display
                                    textFormat: Text.PlainText
                                    font.pixelSize: 13
                                    font.weight: Font.Medium
                                    color: Theme.primary
                                    elide: Text.ElideRight
                                }
                                Text {
                                    Layout.fillWidth: true
                                    text: modelData.email
                                    textFormat: Text.PlainText
                                    font.pixelSize: 12
                                    color: Theme.secondary
                                    elide: Text.ElideRight
                                }
                            }
                            Text {
                                text: Dates.shortDate(modelData.lastHeard, new Date())
                                textFormat: Text.PlainText
                                font.pixelSize: 11
                                color: root.tertiary
                            }
                        }
                    }
                }
            }
        }
        Hairline { vertical: true; Layout.fillHeight: true; Layout.preferredWidth: 1 }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            readonly property var person: section.selected

            EmptyState {
                anchors.fill: parent
                visible: !parent.person
                icon: "person.crop.circle"
                title: "Choose a contact"
                detail: "See your conversations with them and write to them."
            }
            Flickable {
                objectName: "contactDetail"
                anchors.fill: parent
                visible: !!parent.person
                clip: true
                contentHeight: detail.implicitHeight + 56
                ScrollBar.vertical: ScrollBar {}
                ColumnLayout {
                    id: detail
                    readonly property var person: section.selected || ({})
                    x: 28
                    y: 28
                    width: Math.min(760, parent.width) - 56
                    spacing: 18
                    RowLayout {
                        spacing: 14
                        Avatar { name: detail.person.name || ""; email: detail.person.email || ""; size: 56 }
                        ColumnLayout {
                            spacing: 3
                            TextEdit {
                                objectName: "contactName"
                                readOnly: true
                                selectByMouse: true
                                text: detail.person.display || ""
                                textFormat: TextEdit.PlainText
                                font.pixelSize: 20
                                font.weight: Font.DemiBold
                                color: Theme.primary
                            }
                            TextEdit {
                                readOnly: true
                                selectByMouse: true
                                text: detail.person.email || ""
                                textFormat: TextEdit.PlainText
                                font.pixelSize: 13
                                color: Theme.secondary
                            }
                            Text {
                                objectName: "contactCount"
                                text: (detail.person.receivedText || "") + (detail.person.lastHeard ? Dates.full(detail.person.lastHeard) : "")
                                textFormat: Text.PlainText
                                font.pixelSize: 12
                                color: root.tertiary
                            }
                        }
                    }
                    Row {
                        spacing: 8
                        GlassButton {
                            objectName: "newMessage"
                            text: "New Message"
                            prominent: true
                            onClicked: section.writeTo()
                        }
                        GlassButton {
                            objectName: "copyAddress"
                            text: "Copy Address"
                            onClicked: section.copyAddress()
                        }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 4
                        Text {
                            text: "Recent conversations"
                            textFormat: Text.PlainText
                            font.pixelSize: 12
                            font.weight: Font.DemiBold
                            color: Theme.secondary
                        }
                        Text {
                            visible: section.threads.length === 0
                            topPadding: 4
                            text: "Nothing to show."
                            textFormat: Text.PlainText
                            font.pixelSize: 12
                            color: root.tertiary
                        }
                        Repeater {
                            model: section.threads
                            delegate: ListRow {
                                required property var modelData
                                Layout.fillWidth: true
                                Layout.leftMargin: -12
                                Layout.rightMargin: -12
                                onClicked: section.openThread(modelData.id)
                                RowLayout {
                                    width: parent.width
                                    spacing: 10
                                    ColumnLayout {
                                        Layout.fillWidth: true
                                        spacing: 1
                                        Text {
                                            Layout.fillWidth: true
                                            text: modelData.subject !== "" ? modelData.subject : "(no subject)"
                                            textFormat: Text.PlainText
                                            font.pixelSize: 13
                                            font.weight: modelData.unread ? Font.DemiBold : Font.Normal
                                            color: Theme.primary
                                            elide: Text.ElideRight
                                        }
                                        Text {
                                            Layout.fillWidth: true
                                            text: modelData.snippet
                                            textFormat: Text.PlainText
                                            font.pixelSize: 12
                                            color: Theme.secondary
                                            elide: Text.ElideRight
                                        }
                                    }
                                    Text {
                                        text: Dates.shortDate(modelData.date, new Date())
                                        textFormat: Text.PlainText
                                        font.pixelSize: 12
                                        color: root.tertiary
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
