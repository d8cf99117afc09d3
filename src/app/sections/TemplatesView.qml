import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tandor

// The templates section: reply texts kept in the preferences, where "{name}" stands for
// the recipient's first name. Every keystroke is stored at once.
Item {
    id: root
    objectName: "templatesView"
    property string selectedID: ""
    readonly property var templates: Prefs.templates
    // The template shown, looked up by id on every change of the list, so an edit made in
    // another window can never land on a different template.
    readonly property var current: {
        for (const t of templates) if (t.id === selectedID) return t;
        return null;
    }

    Component.onCompleted: if (selectedID === "" && templates.length > 0) selectedID = templates[0].id

    // A new template is named at once: its name field takes the keys, its text selected.
    function add() {
        selectedID = Prefs.addTemplate("New template", "Hi {name},\n\n");
        nameField.forceActiveFocus();
        nameField.selectAll();
    }
    function remove() {
        if (!current) return;
        Prefs.removeTemplate(current.id);
        selectedID = Prefs.templates.length > 0 ? Prefs.templates[0].id : "";
    }
    function useInNewMessage() {
        if (current && Shell.model) Shell.model.composeNew("", "", Prefs.fillTemplate(current.id, ""));
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        ColumnLayout {
            Layout.preferredWidth: 300
            Layout.maximumWidth: 300
            Layout.fillHeight: true
            spacing: 0
            SectionBar {
                Layout.fillWidth: true
                title: "Templates"
                detail: root.templates.length > 0 ? String(root.templates.length) : ""
                GlassBackground {
                    capsule: true
                    interactive: true
                    width: 34
                    height: 34
                    IconButton {
                        objectName: "newTemplate"
                        anchors.centerIn: parent
                        iconName: "plus"
                        help: "New template"
                        size: 30
                        onClicked: root.add()
                    }
                }
            }
            Hairline { Layout.fillWidth: true }
            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true
                EmptyState {
                    visible: root.templates.length === 0
                    anchors.fill: parent
                    icon: "text.badge.plus"
                    title: "No templates yet"
                    detail: "Save replies you send often. Write {name} where the recipient's first name should go."
                }
                ListView {
                    objectName: "templateList"
                    visible: root.templates.length > 0
                    anchors.fill: parent
                    clip: true
                    spacing: 1
                    topMargin: 6
                    bottomMargin: 6
                    leftMargin: 6
                    rightMargin: 6
                    model: root.templates
                    ScrollBar.vertical: ScrollBar {}
                    delegate: ListRow {
                        required property var modelData
                        width: ListView.view.width - 12
                        selected: modelData.id === root.selectedID
                        onClicked: root.selectedID = modelData.id
                        ColumnLayout {
                            width: parent.width
                            spacing: 2
                            Text {
                                Layout.fillWidth: true
                                text: modelData.name !== "" ? modelData.name : "Untitled"
                                textFormat: Text.PlainText
                                font.pixelSize: 13
                                font.weight: Font.Medium
                                color: Theme.primary
                                elide: Text.ElideRight
                            }
                            Text {
                                Layout.fillWidth: true
                                text: modelData.body.replace(/\n/g, " ")
                                textFormat: Text.PlainText
                                font.pixelSize: 12
                                color: Theme.secondary
                                elide: Text.ElideRight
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
            EmptyState {
                anchors.fill: parent
                visible: !root.current
                icon: "text.badge.plus"
                title: "Choose or add a template"
                detail: "Templates are saved on this computer."
            }
            ColumnLayout {
                anchors.fill: parent
                visible: !!root.current
                spacing: 0
                RowLayout {
                    Layout.fillWidth: true
                    Layout.preferredHeight: 50
                    Layout.leftMargin: 22
                    Layout.rightMargin: 14
                    spacing: 8
                    TextField {
                        id: nameField
                        objectName: "templateName"
                        Layout.fillWidth: true
                        placeholderText: "Name"
                        background: null
                        font.pixelSize: 15
                        font.weight: Font.DemiBold
                        color: Theme.primary
                        text: root.current ? root.current.name : ""
                        onTextEdited: if (root.current) Prefs.updateTemplate(root.current.id, text, root.current.body)
                    }
                    GlassButton {
                        objectName: "useTemplate"
                        text: "Use in New Message"
                        prominent: true
                        onClicked: root.useInNewMessage()
                    }
                    IconButton {
                        objectName: "deleteTemplate"
                        iconName: "trash"
                        help: "Delete this template"
                        size: 30
                        onClicked: root.remove()
                    }
                }
                Hairline { Layout.fillWidth: true }
                ScrollView {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    TextArea {
                        objectName: "templateBody"
                        leftPadding: 18
                        rightPadding: 18
                        topPadding: 14
                        bottomPadding: 14
                        textFormat: TextEdit.PlainText
                        wrapMode: TextEdit.Wrap
                        font.pixelSize: 14
                        color: Theme.primary
                        background: null
                        text: root.current ? root.current.body : ""
                        onTextChanged: if (root.current && text !== root.current.body) Prefs.updateTemplate(root.current.id, root.current.name, text)
                    }
                }
                Hairline { Layout.fillWidth: true }
                Text {
                    Layout.fillWidth: true
                    Layout.leftMargin: 22
                    Layout.rightMargin: 22
                    topPadding: 10
                    bottomPadding: 10
                    text: "{name} becomes the recipient's first name. In a message, insert a template from the button beside the paperclip."
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    color: Theme.withAlpha(Theme.primary, 0.45)
                    wrapMode: Text.Wrap
                }
            }
        }
    }
}
