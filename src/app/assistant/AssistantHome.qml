import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tandor

// The Ask pane: with no exchange yet, a hero, the ask composer, suggestion chips, the
// upcoming items, the daily brief and the key hints; once a question was asked, the
// exchanges with the composer pinned below them.
Item {
    id: root
    property var appModel
    property var suggestions: ["What needs a reply today?", "Who am I waiting on?", "Sum up today's mail", "Find my latest receipt"]
    property string question: ""

    ModelRevision { id: rev; model: root.appModel }

    readonly property var asks: root.appModel && root.appModel.asks ? root.appModel.asks : []
    readonly property bool aiConfigured: !!root.appModel && !!root.appModel.aiConfigured
    readonly property string aiName: root.appModel && root.appModel.aiName ? root.appModel.aiName : "Tandor AI"
    readonly property var accounts: root.appModel && root.appModel.accounts ? root.appModel.accounts : []
    readonly property string scopeTitle: {
        const filter = root.appModel ? root.appModel.accountFilter : "";
        const found = filter ? root.accounts.find((a) => a.id === filter) : undefined;
        return found ? found.title : "All accounts";
    }
    readonly property var keyHints: [["J K", "Move"], ["E", "Archive"], ["R", "Reply"], ["H", "Snooze"], ["Ctrl K", "Search"], ["?", "All shortcuts"]]

    function send() {
        if (!root.aiConfigured) return;  // the question waits in the field until AI is set up
        const text = root.question;
        root.question = "";
        rev.invoke("askAssistant", [text]);
    }
    function ask(text) {
        if (!root.aiConfigured) { root.question = text; return; }
        rev.invoke("askAssistant", [text]);
    }
    // The field takes the keys when asked, once the question has changed the layout (the
    // first question trades the home's field for the one below the exchanges), and once the
    // pane shows: a pane asked for while the reader still slides in is hidden, and a hidden
    // field takes no focus.
    property bool focusWanted: false
    function focusField() {
        root.focusWanted = !root.visible || !composerField.current;
        if (!root.focusWanted) composerField.forceActiveFocus();
    }
    onVisibleChanged: if (root.visible && root.focusWanted) Qt.callLater(root.focusField)
    // The pane is made the first time it shows, after the model asked for its field: the
    // first Ask after start would otherwise leave the keys with the window.
    Component.onCompleted: if (root.appModel && root.appModel.assistantOpen && root.appModel.askFocusTick > 0) Qt.callLater(root.focusField)
    Connections {
        target: root.appModel ? root.appModel : null
        ignoreUnknownSignals: true
        function onAskFocusTickChanged() { Qt.callLater(root.focusField); }
        function onAssistantOpenChanged() { if (!root.appModel.assistantOpen) root.focusWanted = false; }
    }

    // A suggestion chip: one line at its natural size; a click asks it.
    Component {
        id: chip
        AbstractButton {
            required property var modelData
            hoverEnabled: true
            implicitWidth: chipText.implicitWidth + 24
            implicitHeight: chipText.implicitHeight + 13
            onClicked: root.ask(modelData)
            background: GlassBackground { capsule: true; interactive: true }
            contentItem: Text { id: chipText; text: modelData; textFormat: Text.PlainText; font.pixelSize: 12; font.weight: Font.Medium; color: Theme.primary; horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter }
        }
    }

    // ---- the ask composer, shared by both layouts ----
    Component {
        id: composer
        GlassBackground {
            id: box
            radius: 16
            implicitHeight: composerColumn.implicitHeight + 28
            border.width: composerField.activeFocus ? 1.5 : 1
            border.color: composerField.activeFocus ? Theme.withAlpha(Theme.accent, 0.55) : Theme.hairline
            ColumnLayout {
                id: composerColumn
                x: 14
                y: 14
                width: box.width - 28
                spacing: 10
                RowLayout {
                    visible: !root.aiConfigured
                    Layout.fillWidth: true
                    spacing: 8
                    ReaderSymbol { name: "key"; size: 14; color: Theme.accent }
                    Text {
                        Layout.fillWidth: true
                        text: root.appModel && root.appModel.aiUnavailableReason ? root.appModel.aiUnavailableReason : ""
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pixelSize: 12
                        color: Theme.secondary
                    }
                    GlassButton {
                        prominent: true
                        text: "Open Settings"
                        font.pixelSize: 12
                        onClicked: if (root.appModel) root.appModel.openSettings("assistant")
                    }
                }
                ScrollView {
                    Layout.fillWidth: true
                    Layout.preferredHeight: Math.min(Math.max(field.implicitHeight, 22), 5 * 21)
                    TextArea {
                        id: field
                        objectName: "askField"
                        // Enabled with AI off too: a field that refused the focus would leave
                        // the question's letters to the mail commands (E archives, H snoozes).
                        text: root.question
                        onTextChanged: root.question = text
                        placeholderText: "Ask, or tell it what to send…"
                        placeholderTextColor: Theme.withAlpha(Theme.secondary, 0.7)
                        wrapMode: TextArea.Wrap
                        textFormat: TextArea.PlainText
                        font.pixelSize: 14
                        color: Theme.primary
                        background: Item {}
                        padding: 0
                        Keys.onReturnPressed: (event) => {
                            if (event.modifiers & Qt.ShiftModifier) { event.accepted = false; return; }
                            root.send();
                        }
                        Component.onCompleted: composerField.current = field
                    }
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    AbstractButton {
                        id: scope
                        hoverEnabled: true
                        implicitWidth: scopeRow.implicitWidth + 20
                        implicitHeight: scopeRow.implicitHeight + 10
                        ToolTip.visible: hovered
                        ToolTip.text: "Which accounts the assistant looks in"
                        ToolTip.delay: 600
                        onClicked: scopeMenu.popup()
                        background: Rectangle { radius: height / 2; color: Theme.withAlpha(Theme.primary, 0.07) }
                        contentItem: Item {
                            Row {
                                id: scopeRow
                                anchors.centerIn: parent
                                spacing: 5
                                ReaderSymbol { name: "tray.2"; size: 12; color: Theme.secondary; anchors.verticalCenter: parent.verticalCenter }
                                Text { text: root.scopeTitle; textFormat: Text.PlainText; font.pixelSize: 12; font.weight: Font.Medium; color: Theme.secondary }
                                ReaderSymbol { name: "chevron.down"; size: 8; lineWidth: 2.6; color: Theme.secondary; anchors.verticalCenter: parent.verticalCenter }
                            }
                        }
                        AppMenu {
                            id: scopeMenu
                            PlainMenuItem { text: "All accounts"; onTriggered: rev.invoke("setAccountFilterText", [""]) }
                            Repeater {
                                model: root.accounts
                                delegate: PlainMenuItem {
                                    required property var modelData
                                    text: modelData.title
                                    onTriggered: rev.invoke("setAccountFilterText", [modelData.id])
                                }
                            }
                        }
                    }
                    Item { Layout.fillWidth: true }
                    // Blue only when a press would ask; otherwise faded, with the reason
                    // under the pointer (a disabled button gets no hover of its own).
                    Item {
                        implicitWidth: 28
                        implicitHeight: 28
                        readonly property bool hasText: root.question.replace(/^[ \t]+|[ \t]+$/g, "") !== ""
                        HoverHandler { id: sendHover }
                        ToolTip.visible: sendHover.hovered
                        ToolTip.delay: 600
                        ToolTip.text: askSend.enabled ? "Ask" : !root.aiConfigured
                                      ? (root.appModel && root.appModel.aiUnavailableReason ? root.appModel.aiUnavailableReason : "AI is off.")
                                      : "Type a question first."
                        AbstractButton {
                            id: askSend
                            objectName: "askSend"
                            anchors.fill: parent
                            enabled: root.aiConfigured && parent.hasText
                            onClicked: root.send()
                            background: Rectangle { radius: 14; color: Theme.withAlpha(Theme.accent, askSend.enabled ? 1 : 0.4) }
                            contentItem: Item { ReaderSymbol { anchors.centerIn: parent; name: "arrow.up"; size: 14; lineWidth: 2.4; color: "white" } }
                        }
                    }
                }
            }
        }
    }
    // The field of whichever layout shows the composer.
    QtObject {
        id: composerField
        property var current: null
        readonly property bool activeFocus: current ? current.activeFocus : false
        function forceActiveFocus() { if (current) current.forceActiveFocus(); }
    }

    // ---- home layout ----
    ScrollView {
        id: home
        anchors.fill: parent
        anchors.leftMargin: 24
        anchors.rightMargin: 24
        visible: root.asks.length === 0
        contentWidth: availableWidth
        Column {
            width: home.availableWidth
            readonly property real inner: Math.min(620, width - 4)
            Item { width: 1; height: 22 }
            Row {
                id: hero
                anchors.horizontalCenter: parent.horizontalCenter
                width: parent.inner
                spacing: 12
                ToolTip.visible: heroHover.hovered
                ToolTip.text: root.aiName + " searches and reads your mail to answer, writes and sends emails for you, and files conversations."
                ToolTip.delay: 600
                HoverHandler { id: heroHover }
                Rectangle {
                    width: 38
                    height: 38
                    radius: 11
                    gradient: Gradient {
                        orientation: Gradient.Vertical
                        GradientStop { position: 0; color: Theme.withAlpha(Theme.accent, 0.85) }
                        GradientStop { position: 1; color: Theme.accent }
                    }
                    ReaderSymbol { anchors.centerIn: parent; name: "sparkles"; size: 18; color: "white" }
                }
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 2
                    Text { text: "Ask your inbox"; textFormat: Text.PlainText; font.pixelSize: 19; font.bold: true; color: Theme.primary }
                    Text { text: "Find, sum up, write and send. It never deletes anything."; textFormat: Text.PlainText; font.pixelSize: 12; color: Theme.secondary }
                }
            }
            Item { width: 1; height: 14 }
            Loader {
                anchors.horizontalCenter: parent.horizontalCenter
                width: parent.inner
                active: home.visible
                sourceComponent: composer
            }
            Item { width: 1; height: 14 }
            // All suggestions on one row when they fit, else two rows: the first two, then the rest.
            Column {
                id: chips
                objectName: "suggestionChips"
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 8
                readonly property bool oneRow: oneRowWidth.implicitWidth <= parent.inner
                Row {
                    id: oneRowWidth
                    visible: false
                    spacing: 8
                    Repeater { model: root.suggestions; delegate: chip }
                }
                Repeater {
                    model: chips.oneRow ? [root.suggestions] : [root.suggestions.slice(0, 2), root.suggestions.slice(2)]
                    delegate: Row {
                        required property var modelData
                        anchors.horizontalCenter: parent.horizontalCenter
                        spacing: 8
                        Repeater { model: parent.modelData; delegate: chip }
                    }
                }
            }
            Item { width: 1; height: upcoming.visible ? 22 : 0 }
            UpcomingPanel {
                id: upcoming
                anchors.horizontalCenter: parent.horizontalCenter
                width: parent.inner
                visible: items.length > 0
                appModel: root.appModel
            }
            Item { width: 1; height: brief.visible ? (upcoming.visible ? 12 : 22) : 0 }
            BriefCard {
                id: brief
                anchors.horizontalCenter: parent.horizontalCenter
                width: parent.inner
                appModel: root.appModel
            }
            Item { width: 1; height: 22 }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 16
                Repeater {
                    model: root.keyHints
                    delegate: Row {
                        required property var modelData
                        spacing: 5
                        KeyCap { key: modelData[0] }
                        Text { text: modelData[1]; textFormat: Text.PlainText; font.pixelSize: 11; color: Theme.withAlpha(Theme.secondary, 0.7); anchors.verticalCenter: parent.verticalCenter }
                    }
                }
            }
            Item { width: 1; height: 18 }
        }
    }

    // ---- exchange layout ----
    ColumnLayout {
        anchors.fill: parent
        anchors.leftMargin: 24
        anchors.rightMargin: 24
        visible: root.asks.length > 0
        spacing: 0
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 18
            Layout.rightMargin: 18
            Layout.topMargin: 12
            Layout.bottomMargin: 12
            Row {
                spacing: 6
                ReaderSymbol { name: "sparkles"; size: 13; color: Theme.secondary; anchors.verticalCenter: parent.verticalCenter }
                Text { text: root.aiName; textFormat: Text.PlainText; font.pixelSize: 13; font.weight: Font.DemiBold; color: Theme.secondary }
            }
            Item { Layout.fillWidth: true }
            AbstractButton {
                implicitWidth: clear.implicitWidth
                implicitHeight: clear.implicitHeight
                onClicked: rev.invoke("clearAsks", [])
                background: Item {}
                contentItem: Text { id: clear; text: "Clear"; textFormat: Text.PlainText; font.pixelSize: 13; color: Theme.secondary }
            }
        }
        Rectangle { Layout.fillWidth: true; height: 1; color: Theme.withAlpha(Theme.primary, 0.05) }
        // Every exchange is made and kept, at its true height: a list view would make and
        // drop them as they come in and out of sight, estimate the height of those it has
        // not made from the ones it has, and so jump when a long answer is made again or
        // the estimate changes. A long answer costs what is in sight of it (StreamedText).
        Flickable {
            id: exchanges
            objectName: "askExchanges"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentWidth: width
            contentHeight: exchangeColumn.height
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {
                onPressedChanged: if (!pressed) exchanges.following = exchanges.atYEnd
            }
            readonly property real inner: Math.min(760, width - 44)
            // The view follows the newest exchange while the user is at its end; one who
            // scrolled up to read an earlier answer stays there as answers change. Only the
            // user's own scrolling decides: a long answer fills in over several frames, and
            // the view moves with it.
            property bool following: true
            function positionViewAtEnd() { contentY = Math.max(0, contentHeight - height); }
            onMovementEnded: following = atYEnd
            onContentHeightChanged: if (following) Qt.callLater(exchanges.positionViewAtEnd)
            onHeightChanged: if (following) Qt.callLater(exchanges.positionViewAtEnd)
            Connections {
                target: exchangeRows
                function onRowsInserted() {
                    exchanges.following = true;
                    Qt.callLater(exchanges.positionViewAtEnd);
                }
            }
            Column {
                id: exchangeColumn
                width: exchanges.width
                spacing: 18
                topPadding: 22
                bottomPadding: 22
                Repeater {
                    // Exchanges are kept by id: an update redraws its exchange where it stands.
                    model: ValueRows { id: exchangeRows; values: root.asks; key: "id" }
                    delegate: ExchangeView {
                        required property var value
                        x: (exchanges.width - exchanges.inner) / 2
                        width: exchanges.inner
                        appModel: root.appModel
                        revision: rev
                        exchange: value
                    }
                }
            }
        }
        Loader {
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: Math.min(760, root.width - 48)
            Layout.bottomMargin: 16
            active: root.asks.length > 0
            sourceComponent: composer
        }
    }
}
