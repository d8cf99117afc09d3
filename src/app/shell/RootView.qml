import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tandor

// The content of the main window: the toolbar, the section rail, the sidebar, the pane of
// the current section (in the mail section the thread list and the reader beside it), and
// the layers over them: palette, toast, onboarding and the two sheets.
Item {
    id: root
    property var appModel
    property var hostWindow  // opens compose and settings windows

    readonly property bool mailSection: appModel ? appModel.section === "mail" : true
    readonly property bool detailOpen: appModel ? appModel.detailOpen : false
    readonly property bool readerExpanded: appModel ? appModel.readerExpanded : false
    readonly property bool sidebarShown: mailSection && Prefs.sidebarVisible && !readerExpanded
    property bool hoveringList: false
    // The reader pane is kept once made: opening a conversation then only fills it. It is
    // made at the first opening, or ahead when the window asks for it. (In one go: what an
    // incubated pane creates later would be incubated too, a frame late.)
    property bool readerOpened: false
    onDetailOpenChanged: if (detailOpen) readerOpened = true
    readonly property bool readerAhead: !!root.hostWindow && root.hostWindow.readerAhead === true

    readonly property var listState: threadList.listState

    // ---- reactions ----
    Connections {
        target: root.appModel
        function onPendingComposeIDChanged() {
            const id = root.appModel.pendingComposeID;
            if (id === "") return;
            if (root.hostWindow) root.hostWindow.openCompose(id, null);
            root.appModel.pendingComposeID = "";
        }
        function onSettingsRequestChanged() {
            if (root.hostWindow) root.hostWindow.openSettings(null);
        }
    }
    Connections {
        target: root.appModel
        function onShowingAccountSetupChanged() { root.appModel.showingAccountSetup ? accountSetup.open() : accountSetup.close(); }
        function onShowingShortcutsChanged() { root.appModel.showingShortcuts ? shortcuts.open() : shortcuts.close(); }
    }
    Connections {
        target: Shell
        function onOpenURLRequested(url) { if (root.appModel) root.appModel.compose(url); }
    }
    // A mailto link in a message that this application writes itself.
    Connections {
        target: MessageWeb
        function onWriteRequested(url) { if (root.appModel) root.appModel.compose(url); }
    }

    // ---- toolbar ----
    Item {
        id: toolbar
        objectName: "toolbar"
        z: 2  // stays usable over the palette's dimmer, like a window toolbar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 46

        SymbolButton {
            objectName: "toggleSidebar"
            anchors.left: parent.left
            anchors.leftMargin: 64
            anchors.verticalCenter: parent.verticalCenter
            iconName: "sidebar.left"
            help: "Show or hide the sidebar"
            size: 30
            onClicked: Prefs.sidebarVisible = !Prefs.sidebarVisible;
        }
        ToolbarSearch {
            objectName: "toolbarSearch"
            anchors.centerIn: parent
            width: Math.min(560, parent.width - 240)
            appModel: root.appModel
            listState: root.listState
        }
        Row {
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            SymbolButton {
                objectName: "askButton"
                iconName: "sparkles"
                help: "Ask Tandor AI about your mail"
                size: 30
                onClicked: root.appModel.showAssistant()
            }
            SymbolButton {
                objectName: "shortcutsButton"
                iconName: "keyboard"
                help: "Keyboard shortcuts (?)"
                size: 30
                onClicked: root.appModel.showingShortcuts = true;
            }
        }
    }

    // ---- rail, sidebar, section pane ----
    RowLayout {
        anchors.top: toolbar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        spacing: 0

        RailView {
            objectName: "rail"
            Layout.preferredWidth: 56
            Layout.fillHeight: true
            appModel: root.appModel
        }

        Item {
            objectName: "sidebarSlot"
            Layout.fillHeight: true
            Layout.preferredWidth: root.sidebarShown ? 214 + 8 : 0
            visible: Layout.preferredWidth > 0
            clip: true
            Behavior on Layout.preferredWidth { NumberAnimation { duration: 220; easing.type: Easing.OutCubic } }

            Item {
                x: root.sidebarShown ? 0 : -width
                width: 214
                anchors.top: parent.top
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 10
                opacity: root.sidebarShown ? 1 : 0
                Behavior on x { NumberAnimation { duration: 220; easing.type: Easing.OutCubic } }
                Behavior on opacity { NumberAnimation { duration: 180 } }
                GlassBackground { anchors.fill: parent; radius: 14 }
                SidebarView {
                    objectName: "sidebar"
                    anchors.fill: parent
                    anchors.topMargin: 6
                    anchors.bottomMargin: 6
                    appModel: root.appModel
                }
            }
        }

        Panel {
            objectName: "sectionPane"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.topMargin: 2
            Layout.rightMargin: 10
            Layout.bottomMargin: 10
            radius: 14

            // The mail section: the list, and the reader beside it (or over it when narrow).
            Item {
                id: mail
                objectName: "mailPane"
                anchors.fill: parent
                visible: root.mailSection

                readonly property real r: Math.min(Math.max(0.64 * width, 540), width - 300)
                readonly property bool narrow: r < 420 || root.readerExpanded
                readonly property real readerWidth: narrow ? width : r
                // 0 with the reader away, 1 with it in place; only opening and closing animate.
                property real slide: root.detailOpen ? 1 : 0
                Behavior on slide { NumberAnimation { duration: 240; easing.type: Easing.OutCubic } }

                ThreadListView {
                    id: threadList
                    objectName: "threadListView"
                    anchors.top: parent.top
                    anchors.bottom: parent.bottom
                    anchors.left: parent.left
                    // Takes its new width at once and the opaque reader slides over the room
                    // it leaves (or frees): a list following the reader's edge laid out every
                    // row again on each frame of the slide, which kept the first message
                    // waiting.
                    width: parent.width - (root.detailOpen ? mail.readerWidth : 0)
                    visible: !(root.detailOpen && mail.narrow)
                    opacity: visible ? 1 : 0
                    Behavior on opacity { NumberAnimation { duration: 160 } }
                    appModel: root.appModel
                    narrowList: root.detailOpen

                    HoverHandler {
                        onHoveredChanged: root.hoveringList = hovered
                    }

                    // Floating compose bar while the sidebar is hidden.
                    ComposeBar {
                        id: floatingCompose
                        objectName: "floatingCompose"
                        readonly property bool shown: !Prefs.sidebarVisible
                            && (root.hoveringList || (root.appModel ? root.appModel.devShowsFloatingCompose : false))
                        iconsOnly: true
                        appModel: root.appModel
                        x: 16
                        y: shown ? parent.height - height - 20 : parent.height + 10
                        opacity: shown ? 1 : 0
                        visible: opacity > 0
                        Behavior on y { NumberAnimation { duration: 220; easing.type: Easing.OutCubic } }
                        Behavior on opacity { NumberAnimation { duration: 180 } }
                    }
                }

                Item {
                    id: reader
                    objectName: "reader"
                    visible: mail.slide > 0
                    anchors.top: parent.top
                    anchors.bottom: parent.bottom
                    width: mail.readerWidth
                    x: parent.width - width * mail.slide
                    clip: true

                    // Opaque, rounded like the pane at its trailing corners, square at the divider.
                    Rectangle {
                        anchors.fill: parent
                        radius: 14
                        color: Theme.dark ? Qt.rgba(0.15, 0.15, 0.162, 1) : "white"
                        Rectangle {
                            width: 14
                            height: parent.height
                            color: parent.color
                        }
                    }
                    Loader {
                        anchors.fill: parent
                        active: root.detailOpen || root.readerOpened || root.readerAhead
                        source: "../reader/DetailView.qml"
                    }
                    Rectangle {
                        width: 1
                        anchors.top: parent.top
                        anchors.bottom: parent.bottom
                        color: Theme.hairline
                    }
                }
            }

            // The other sections' panes.
            Loader {
                objectName: "sectionLoader"
                anchors.fill: parent
                active: !root.mailSection
                source: {
                    const names = { contacts: "../sections/ContactsView.qml", notes: "../sections/NotesView.qml",
                                    templates: "../sections/TemplatesView.qml", calendar: "../sections/CalendarView.qml",
                                    files: "../sections/FilesView.qml", cleanup: "../sections/CleanupView.qml" };
                    return root.appModel && names[root.appModel.section] ? names[root.appModel.section] : "";
                }
            }
        }
    }

    // ---- layers ----
    Rectangle {
        objectName: "paletteDimmer"
        // Part of the palette's layer: a click on it closes the palette, and the keys go
        // back to where they were.
        readonly property bool holdsKeys: true
        z: 1
        anchors.fill: parent
        visible: opacity > 0
        opacity: root.appModel && root.appModel.palette !== "" ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 140; easing.type: Easing.OutQuad } }
        color: Qt.rgba(0, 0, 0, 0.22)
        TapHandler { onTapped: root.appModel.palette = "" }
    }
    Loader {
        objectName: "paletteLoader"
        z: 3
        anchors.horizontalCenter: parent.horizontalCenter
        y: 70
        active: root.appModel ? root.appModel.palette !== "" : false
        source: "../palette/CommandPalette.qml"
        onLoaded: {
            if (item.hasOwnProperty("appModel")) item.appModel = Qt.binding(() => root.appModel);
            if (item.hasOwnProperty("mode")) item.mode = Qt.binding(() => root.appModel.palette);
        }
        scale: active ? 1 : 0.98
        Behavior on scale { NumberAnimation { duration: 140 } }
    }

    ToastView {
        id: toast
        objectName: "toast"
        z: 3
        readonly property var current: root.appModel ? root.appModel.toast : undefined
        readonly property bool shown: current !== undefined && current !== null
        // Keeps the last toast while the capsule leaves.
        property var held: null
        Connections {
            target: root.appModel
            function onToastChanged() { if (toast.shown) toast.held = toast.current; }
        }
        appModel: root.appModel
        toast: shown ? current : held
        // A toast that replaces another on screen resizes its capsule smoothly.
        width: implicitWidth
        Behavior on width { enabled: toast.shown; NumberAnimation { duration: 300; easing.type: Easing.OutCubic } }
        anchors.horizontalCenter: parent.horizontalCenter
        y: shown ? parent.height - height - 26 : parent.height + 10
        opacity: shown ? 1 : 0
        visible: opacity > 0
        Behavior on y { SpringAnimation { spring: 4; damping: 0.6; epsilon: 0.5 } }
        Behavior on opacity { NumberAnimation { duration: 200 } }
    }

    Loader {
        objectName: "onboardingLoader"
        z: 4
        anchors.fill: parent
        active: root.appModel ? root.appModel.showingOnboarding : false
        source: "../onboarding/OnboardingView.qml"
    }

    // ---- sheets ----
    Popup {
        id: accountSetup
        objectName: "accountSetupSheet"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        // What was typed into the sheet is lost when it closes: only its buttons and
        // Escape close it, never a click beside it.
        closePolicy: Popup.CloseOnEscape
        onClosed: if (root.appModel) root.appModel.showingAccountSetup = false
        // Never taller than the window: in a short one the sheet's page scrolls instead.
        height: Math.min(implicitHeight, parent.height - 16)
        Loader {
            anchors.fill: parent
            active: accountSetup.visible
            source: "../setup/AccountSetupView.qml"
        }
    }
    Popup {
        id: shortcuts
        objectName: "shortcutsSheet"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        padding: 0
        onClosed: if (root.appModel) root.appModel.showingShortcuts = false
        onOpened: sheet.forceActiveFocus()
        background: Rectangle {
            radius: 12
            color: Theme.panelColor
            border.width: 1
            border.color: Theme.hairline
        }
        ShortcutsSheet {
            id: sheet
            onDone: shortcuts.close()
        }
    }
}
