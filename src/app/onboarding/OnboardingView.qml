import QtQuick
import Tandor
import QtQuick.Controls
import QtQuick.Layouts

// The first-run guide over the whole window: welcome, account, AI, notifications and a
// finish step. Every switch writes through at once; only done() marks the guide finished.
Item {
    id: root
    property var appModel: Shell.model
    property int step: 0  // welcome 0, account 1, ai 2, notifications 3, finish 4
    property bool forward: true

    readonly property color accent: Prefs.accentColor
    readonly property var accounts: appModel ? appModel.accounts : []
    readonly property bool aiReady: appModel ? appModel.aiConfigured === true : false
    readonly property string aiName: appModel ? appModel.aiName : "Claude"
    readonly property bool blocked: step === 1 && accounts.length === 0

    function goBack() {
        if (step <= 0) return;
        forward = false;
        step = step - 1;
    }
    function goOn() {
        if (step > 3) return;
        forward = true;
        step = step + 1;
    }
    function primary() {
        if (blocked) return;
        if (step === 4) done();
        else goOn();
    }
    function done() {
        if (!appModel) return;
        Prefs.onboarded = true;
        appModel.showingOnboarding = false;
        if (accounts.length === 0) appModel.showingAccountSetup = true;
    }

    Rectangle {  // backdrop
        anchors.fill: parent
        color: Theme.withAlpha(Theme.windowColor, 0.92)
        MouseArea { anchors.fill: parent }  // the window under the guide takes no clicks
    }

    Rectangle {
        id: card
        anchors.centerIn: parent
        width: 620
        height: 560
        radius: 26
        color: Theme.panelColor
        border.width: 1
        border.color: Theme.hairline

        ColumnLayout {
            anchors.fill: parent
            spacing: 0

            Row {  // dots
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 22
                spacing: 7
                Repeater {
                    model: 5
                    delegate: Rectangle {
                        required property int index
                        width: index === root.step ? 20 : 7
                        height: 7
                        radius: 3.5
                        color: index === root.step ? root.accent : Theme.withAlpha(Theme.primary, 0.15)
                        Behavior on width { SpringAnimation { spring: 5; damping: 0.85 } }
                    }
                }
            }

            Item {
                id: contentArea
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                Loader {
                    id: stepLoader
                    objectName: "onboardingStep"
                    width: contentArea.width
                    height: contentArea.height
                    sourceComponent: [welcomeStep, accountStep, aiStep, notificationsStep, finishStep][root.step]
                    // In from the trailing edge when moving on, from the leading edge going back.
                    transform: Translate { id: shift }
                    onLoaded: slide.restart()
                    ParallelAnimation {
                        id: slide
                        NumberAnimation { target: shift; property: "x"; from: root.forward ? 40 : -40; to: 0; duration: 280; easing.type: Easing.OutCubic }
                        NumberAnimation { target: stepLoader; property: "opacity"; from: 0; to: 1; duration: 240 }
                    }
                }
            }

            RowLayout {  // footer
                Layout.fillWidth: true
                Layout.leftMargin: 28
                Layout.rightMargin: 28
                Layout.bottomMargin: 22
                GlassButton {
                    objectName: "onboardingBack"
                    visible: root.step !== 0
                    text: "Back"
                    background: null
                    contentItem: Text { text: "Back"; font.pixelSize: 13; color: Theme.secondary }
                    onClicked: root.goBack()
                }
                Item { Layout.fillWidth: true }
                GlassButton {
                    objectName: "skip"
                    visible: root.blocked
                    Layout.rightMargin: 10
                    text: "Skip for Now"
                    background: null
                    contentItem: Text { text: "Skip for Now"; font.pixelSize: 13; color: Theme.secondary }
                    onClicked: root.goOn()
                }
                GlassButton {
                    objectName: "onboardingPrimary"
                    prominent: true
                    Layout.preferredWidth: Math.max(120, implicitWidth)
                    implicitHeight: 32
                    text: root.step === 0 ? "Get Started" : root.step === 4 ? "Start Using Tandor" : "Continue"
                    enabled: !root.blocked
                    onClicked: root.primary()
                }
            }
        }
    }

    Keys.onReturnPressed: root.primary()
    Keys.onEnterPressed: root.primary()
    Component.onCompleted: forceActiveFocus()

    // ---- pieces ----
    component StepIcon: Rectangle {
        property string symbol
        Layout.alignment: Qt.AlignHCenter
        implicitWidth: 60
        implicitHeight: 60
        radius: 17
        gradient: Gradient {
            orientation: Gradient.Vertical
            GradientStop { position: 0; color: Theme.withAlpha(Prefs.accentColor, 0.8) }
            GradientStop { position: 1; color: Prefs.accentColor }
        }
        Glyph { anchors.centerIn: parent; name: parent.symbol; size: 28; lineWidth: 2.2; color: "white" }
    }
    component StepTitle: ColumnLayout {
        property string title
        property string subtitle
        Layout.alignment: Qt.AlignHCenter
        spacing: 6
        Text {
            Layout.alignment: Qt.AlignHCenter
            text: parent.title
            textFormat: Text.PlainText
            font.pixelSize: 24
            font.weight: Font.Bold
            color: Theme.primary
        }
        Text {
            Layout.alignment: Qt.AlignHCenter
            Layout.maximumWidth: 440
            text: parent.subtitle
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: 13
            color: Theme.secondary
        }
    }
    component Feature: RowLayout {
        property string symbol
        property string title
        property string detail
        Layout.fillWidth: true
        spacing: 12
        Rectangle {
            Layout.alignment: Qt.AlignTop
            implicitWidth: 30
            implicitHeight: 30
            radius: 8
            color: Theme.withAlpha(Prefs.accentColor, 0.16)
            Glyph { anchors.centerIn: parent; name: parent.parent.symbol; size: 16; lineWidth: 2; color: Prefs.accentColor }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Text { text: parent.parent.title; textFormat: Text.PlainText; font.pixelSize: 13; font.weight: Font.DemiBold; color: Theme.primary }
            Text {
                Layout.fillWidth: true
                text: parent.parent.detail
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 12
                color: Theme.secondary
            }
        }
    }
    component SwitchRow: ColumnLayout {
        id: switchRow
        property string title
        property string detail
        property bool checked
        property bool last: false
        signal toggled(bool on)
        Layout.fillWidth: true
        spacing: 0
        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 9
            Layout.bottomMargin: 9
            // The texts fill the row, so every switch sits at its right edge.
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 1
                Text { Layout.fillWidth: true; text: switchRow.title; textFormat: Text.PlainText; font.pixelSize: 13; color: Theme.primary; opacity: switchRow.enabled ? 1 : 0.5 }
                Text {
                    Layout.fillWidth: true
                    visible: switchRow.detail !== ""
                    text: switchRow.detail
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    color: Theme.secondary
                    opacity: switchRow.enabled ? 1 : 0.5
                }
            }
            SmallSwitch {
                objectName: "onboardingSwitch"
                checked: switchRow.checked
                onToggled: {
                    switchRow.toggled(checked);
                    checked = Qt.binding(() => switchRow.checked);
                }
            }
        }
        Rectangle { visible: !switchRow.last; Layout.fillWidth: true; implicitHeight: 1; color: Theme.hairline }
    }
    component SwitchBlock: Rectangle {
        default property alias rows: block.data
        Layout.alignment: Qt.AlignHCenter
        Layout.fillWidth: true
        Layout.maximumWidth: 420
        implicitHeight: block.implicitHeight
        radius: 14
        color: Theme.withAlpha(Theme.primary, 0.04)
        border.width: 1
        border.color: Theme.hairline
        ColumnLayout {
            id: block
            x: 16
            width: parent.width - 32
            spacing: 0
        }
    }

    // ---- steps ----
    Component {
        id: welcomeStep
        ColumnLayout {
            spacing: 18
            Item { Layout.fillHeight: true }
            Rectangle {
                Layout.alignment: Qt.AlignHCenter
                implicitWidth: 92
                implicitHeight: 92
                radius: 22
                gradient: Gradient {
                    GradientStop { position: 0; color: Qt.lighter(Prefs.accentColor, 1.25) }
                    GradientStop { position: 1; color: Prefs.accentColor }
                }
                Icon { anchors.centerIn: parent; name: "envelope"; size: 48; lineWidth: 2; color: "white" }
            }
            ColumnLayout {
                Layout.alignment: Qt.AlignHCenter
                spacing: 6
                Text { Layout.alignment: Qt.AlignHCenter; text: "Welcome to Tandor"; font.pixelSize: 30; font.weight: Font.Bold; color: Theme.primary }
                Text { Layout.alignment: Qt.AlignHCenter; text: "Your mail, with an assistant that reads ahead."; font.pixelSize: 15; color: Theme.secondary }
            }
            ColumnLayout {
                Layout.alignment: Qt.AlignHCenter
                Layout.fillWidth: true
                Layout.maximumWidth: 430
                Layout.topMargin: 6
                spacing: 13
                Feature { symbol: "tray.full"; title: "An inbox that sorts itself"; detail: "New mail is tagged, and people waiting on you go to the top." }
                Feature { symbol: "sparkles"; title: "Ask your inbox"; detail: "Find anything, catch up, or have it write and send email for you." }
                Feature { symbol: "rectangle.topthird.inset.filled"; title: "New mail at the top of the screen"; detail: "Read, reply or copy a code without leaving what you\u2019re doing." }
                Feature { symbol: "lock.shield"; title: "Private by design"; detail: "Your mail stays on your computer. No Tandor server in between." }
            }
            Item { Layout.fillHeight: true }
        }
    }
    Component {
        id: accountStep
        ColumnLayout {
            spacing: 16
            Item { Layout.fillHeight: true }
            StepIcon { symbol: "envelope.badge" }
            StepTitle {
                title: "Connect your email"
                subtitle: "Gmail, Outlook, iCloud, Yahoo, Fastmail or any IMAP account. Your password stays in your keyring."
            }
            Row {
                visible: root.accounts.length === 0
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 6
                Layout.bottomMargin: 6
                spacing: 10
                Repeater {
                    model: ["gmail", "outlook", "icloud", "yahoo", "fastmail", "other"]
                    delegate: ProviderMark { required property string modelData; provider: modelData; size: 34 }
                }
            }
            GlassButton {
                objectName: "onboardingAddAccount"
                visible: root.accounts.length === 0
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: Math.max(160, implicitWidth)
                implicitHeight: 34
                prominent: true
                text: "+  Add Account…"
                onClicked: if (root.appModel) root.appModel.showingAccountSetup = true
            }
            ColumnLayout {
                visible: root.accounts.length > 0
                Layout.alignment: Qt.AlignHCenter
                Layout.fillWidth: true
                Layout.maximumWidth: 380
                spacing: 8
                Repeater {
                    model: root.accounts
                    delegate: Rectangle {
                        required property var modelData
                        Layout.fillWidth: true
                        implicitHeight: accountRow.implicitHeight + 18
                        radius: 12
                        color: Theme.withAlpha(Theme.primary, 0.04)
                        border.width: 1
                        border.color: Theme.hairline
                        RowLayout {
                            id: accountRow
                            anchors.fill: parent
                            anchors.leftMargin: 14
                            anchors.rightMargin: 14
                            spacing: 10
                            Item {
                                Layout.preferredWidth: 26
                                Layout.preferredHeight: 26
                                AccountBadge { label: modelData.label; email: modelData.email; colorIndex: modelData.colorIndex; size: 26 }
                                ProviderMark { x: 26 - 13 + 4; y: 26 - 13 + 4; provider: modelData.provider; size: 13 }
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                Layout.preferredWidth: 1000  // takes the room between badge and check
                                spacing: 1
                                Text { text: modelData.title; textFormat: Text.PlainText; font.pixelSize: 13; font.weight: Font.DemiBold; color: Theme.primary }
                                Text { text: modelData.email; textFormat: Text.PlainText; font.pixelSize: 12; color: Theme.secondary }
                            }
                            Glyph { name: "checkmark.circle.fill"; size: 16; color: "#34c759" }
                        }
                    }
                }
                Text {
                    Layout.alignment: Qt.AlignHCenter
                    text: "Add Another Account…"
                    font.pixelSize: 13
                    font.weight: Font.Medium
                    color: Prefs.accentColor
                    TapHandler { onTapped: if (root.appModel) root.appModel.showingAccountSetup = true }
                }
            }
            Item { Layout.fillHeight: true }
        }
    }
    Component {
        id: aiStep
        ColumnLayout {
            spacing: 16
            Item { Layout.fillHeight: true }
            StepIcon { symbol: "sparkles" }
            StepTitle {
                title: "Meet Tandor AI"
                subtitle: "It sorts new mail, writes summaries, translates, suggests replies and answers questions about your mail. It never deletes anything."
            }
            Rectangle {
                Layout.alignment: Qt.AlignHCenter
                implicitWidth: pill.implicitWidth + 28
                implicitHeight: pill.implicitHeight + 16
                radius: height / 2
                color: Theme.withAlpha(Theme.primary, 0.05)
                border.width: 1
                border.color: Theme.hairline
                RowLayout {
                    id: pill
                    anchors.centerIn: parent
                    spacing: 8
                    Rectangle { implicitWidth: 8; implicitHeight: 8; radius: 4; color: root.aiReady ? "#34c759" : "#ff9500" }
                    Text {
                        objectName: "aiPill"
                        text: root.aiReady ? "Ready · " + root.aiName : "Not set up yet"
                        textFormat: Text.PlainText
                        font.pixelSize: 13
                        font.weight: Font.Medium
                        color: Theme.primary
                    }
                    GlassButton {
                        visible: !root.aiReady
                        text: "Set Up…"
                        font.pixelSize: 12
                        onClicked: if (root.appModel) root.appModel.openSettings("assistant")
                    }
                }
            }
            SwitchBlock {
                SwitchRow {
                    title: "Sort new mail automatically"
                    detail: "Tags and Needs You"
                    checked: root.appModel ? root.appModel.autoTriage : false
                    onToggled: (on) => { if (root.appModel) root.appModel.setAutoTriage(on); }
                }
                SwitchRow {
                    title: "Summarise long emails"
                    detail: "A short version at the top"
                    checked: Prefs.autoSummary
                    onToggled: (on) => Prefs.autoSummary = on
                }
                SwitchRow {
                    title: "Daily brief each morning"
                    detail: "What needs you today"
                    last: true
                    checked: Prefs.dailyBrief
                    onToggled: (on) => Prefs.dailyBrief = on
                }
            }
            Text {
                Layout.alignment: Qt.AlignHCenter
                text: "Only what a task needs is sent to Claude, and it isn\u2019t used for training."
                font.pixelSize: 12
                color: Theme.withAlpha(Theme.primary, 0.45)
            }
            Item { Layout.fillHeight: true }
        }
    }
    Component {
        id: notificationsStep
        ColumnLayout {
            spacing: 16
            Item { Layout.fillHeight: true }
            NotchPreview { Layout.alignment: Qt.AlignHCenter }
            StepTitle {
                title: "New mail, at the top of the screen"
                subtitle: "Important mail drops down from the top of your screen. Hover to read, reply or copy a code."
            }
            SwitchBlock {
                SwitchRow {
                    objectName: "notifyEnabledRow"
                    title: "Notify me about new mail"
                    checked: Prefs.notifyEnabled
                    onToggled: (on) => Prefs.notifyEnabled = on
                }
                SwitchRow {
                    title: "Show new mail at the top of the screen"
                    enabled: Prefs.notifyEnabled
                    checked: Prefs.notchEnabled
                    onToggled: (on) => Prefs.notchEnabled = on
                }
                SwitchRow {
                    title: "Only for mail from people"
                    detail: "Plus sign-in codes"
                    enabled: Prefs.notifyEnabled
                    checked: Prefs.notifyPeopleOnly
                    onToggled: (on) => Prefs.notifyPeopleOnly = on
                }
                SwitchRow {
                    title: "Play a sound"
                    last: true
                    enabled: Prefs.notifyEnabled
                    checked: Prefs.notifySound
                    onToggled: (on) => Prefs.notifySound = on
                }
            }
            Item { Layout.fillHeight: true }
        }
    }
    Component {
        id: finishStep
        ColumnLayout {
            spacing: 18
            Item { Layout.fillHeight: true }
            StepIcon { symbol: "checkmark.seal" }
            StepTitle {
                title: "You\u2019re all set"
                subtitle: "A few last touches. You can change any of this later in Settings."
            }
            OnboardingRows {
                Layout.alignment: Qt.AlignHCenter
                Layout.fillWidth: true
                Layout.maximumWidth: 420
            }
            ColumnLayout {
                Layout.alignment: Qt.AlignHCenter
                Layout.fillWidth: true
                Layout.maximumWidth: 420
                Layout.topMargin: 4
                spacing: 6
                RowLayout {
                    spacing: 6
                    Glyph { name: "keyboard"; size: 13; color: Theme.secondary }
                    Text { text: "Press " + Shortcuts.label("Ctrl+K") + " to search, or ? to see every shortcut."; textFormat: Text.PlainText; font.pixelSize: 12; color: Theme.secondary }
                }
                RowLayout {
                    spacing: 6
                    Glyph { name: "sparkles"; size: 13; color: Theme.secondary }
                    Text { text: "Press " + Shortcuts.label("Ctrl+J") + " to ask Tandor AI anything."; textFormat: Text.PlainText; font.pixelSize: 12; color: Theme.secondary }
                }
            }
            Item { Layout.fillHeight: true }
        }
    }
}
