import QtQuick
import Tandor
import QtQuick.Controls
import QtQuick.Layouts

// The settings window's content: a searchable list of categories on the left and the pane
// of the chosen category under its title on the right. The chosen category lives in the
// preferences store, so the window opens where it was left and follows openSettings.
Item {
    id: root
    property var appModel: Shell.model
    property string search: ""

    readonly property string current: SettingsCatalog.current(SettingsCatalog.stored)
    readonly property var shown: SettingsCatalog.visible(search)
    readonly property color accent: Prefs.accentColor

    implicitWidth: 880
    implicitHeight: 600

    readonly property var paneFiles: ({
        general: "SettingsGeneralPane.qml",
        notifications: "SettingsNotificationsPane.qml",
        appearance: "SettingsAppearancePane.qml",
        accounts: "SettingsAccountsPane.qml",
        inbox: "SettingsInboxPane.qml",
        reading: "SettingsReadingPane.qml",
        composing: "SettingsComposingPane.qml",
        privacy: "SettingsPrivacyPane.qml",
        assistant: "SettingsAssistantPane.qml",
        shortcuts: "SettingsShortcutsPane.qml"
    })
    // Each category gets a new pane that has the app model from its first moment (panes
    // read their saved values as they are made) and opens scrolled to the top.
    function showPane() {
        pane.setSource(paneFiles[current], { appModel: root.appModel });
        detail.contentItem.contentY = 0;
        paneShownSinceOpened = true;
    }
    onCurrentChanged: showPane()
    // The window is hidden, not destroyed, when closed: opened again, it makes its pane
    // afresh, so the pane shows what is stored, not what was left unsaved in it.
    property bool paneShownSinceOpened: false
    Connections {
        target: root.Window.window
        ignoreUnknownSignals: true
        function onVisibleChanged(arg) {
            if (!arg) root.paneShownSinceOpened = false;
            else if (!root.paneShownSinceOpened) root.showPane();
        }
    }

    Component.onCompleted: {
        SettingsCatalog.refresh();
        showPane();
    }
    Connections {
        target: root.appModel
        ignoreUnknownSignals: true
        function onSettingsRequestChanged() { SettingsCatalog.refresh(); }
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        // ---- categories ----
        Rectangle {
            Layout.fillHeight: true
            Layout.preferredWidth: 216
            color: Theme.withAlpha(Theme.primary, 0.035)

            ColumnLayout {
                anchors.fill: parent
                anchors.margins: 12
                spacing: 10

                Rectangle {
                    Layout.fillWidth: true
                    implicitHeight: 30
                    radius: 8
                    color: Theme.withAlpha(Theme.primary, 0.07)
                    RowLayout {
                        anchors.fill: parent
                        anchors.leftMargin: 9
                        anchors.rightMargin: 9
                        spacing: 6
                        Icon { name: "magnifyingglass"; size: 13; color: Theme.secondary }
                        TextField {
                            id: searchField
                            objectName: "settingsSearch"
                            Layout.fillWidth: true
                            placeholderText: "Search"
                            placeholderTextColor: Theme.secondary
                            color: Theme.primary
                            font.pixelSize: 13
                            background: null
                            padding: 0
                            text: root.search
                            onTextEdited: root.search = text
                        }
                    }
                }

                Flickable {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    contentHeight: list.implicitHeight
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    Column {
                        id: list
                        width: parent.width
                        spacing: 2
                        Text {
                            visible: root.shown.length === 0
                            topPadding: 12
                            text: "No settings match."
                            textFormat: Text.PlainText
                            font.pixelSize: 12
                            color: Theme.secondary
                        }
                        Repeater {
                            model: root.shown
                            delegate: Rectangle {
                                id: categoryRow
                                required property string modelData
                                readonly property var category: SettingsCatalog.category(modelData)
                                readonly property bool selected: modelData === root.current
                                objectName: "category-" + modelData
                                width: list.width
                                height: 32
                                radius: 8
                                color: selected ? Theme.accentFill : "transparent"
                                RowLayout {
                                    anchors.fill: parent
                                    anchors.leftMargin: 8
                                    anchors.rightMargin: 8
                                    spacing: 9
                                    Rectangle {
                                        implicitWidth: 22
                                        implicitHeight: 22
                                        radius: 6
                                        gradient: Gradient {
                                            GradientStop { position: 0; color: Qt.lighter(categoryRow.category.color, 1.15) }
                                            GradientStop { position: 1; color: categoryRow.category.color }
                                        }
                                        Glyph {
                                            anchors.centerIn: parent
                                            name: categoryRow.category.icon
                                            size: 13
                                            lineWidth: 2.2
                                            color: "white"
                                        }
                                    }
                                    Text {
                                        Layout.fillWidth: true
                                        text: categoryRow.category.title
                                        textFormat: Text.PlainText
                                        font.pixelSize: 13
                                        font.weight: categoryRow.selected ? Font.DemiBold : Font.Normal
                                        color: categoryRow.selected ? "white" : Theme.primary
                                        elide: Text.ElideRight
                                    }
                                }
                                MouseArea {
                                    anchors.fill: parent
                                    onClicked: SettingsCatalog.stored = categoryRow.modelData
                                }
                            }
                        }
                    }
                }
            }
        }

        Rectangle {
            Layout.fillHeight: true
            implicitWidth: 1
            color: Theme.hairline
        }

        // ---- the pane ----
        ScrollView {
            id: detail
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth
            clip: true

            ColumnLayout {
                width: detail.availableWidth
                spacing: 18

                Item { implicitHeight: 6 }
                Text {
                    Layout.leftMargin: 24
                    Layout.bottomMargin: 2
                    text: SettingsCatalog.category(root.current).title
                    textFormat: Text.PlainText
                    font.pixelSize: 20
                    font.weight: Font.Bold
                    color: Theme.primary
                }
                Loader {
                    id: pane
                    objectName: "settingsPane"
                    Layout.fillWidth: true
                    Layout.leftMargin: 24
                    Layout.rightMargin: 24
                    Layout.bottomMargin: 24
                    onLoaded: item.appModel = Qt.binding(() => root.appModel)
                }
            }
        }
    }
}
