import QtQuick
import Tandor
import QtQuick.Controls
import QtQuick.Layouts

// The add-account sheet: header with the step dots, the page of the current step, and the
// footer with its buttons. The steps' logic lives in AccountSetup.
Item {
    id: root
    property var appModel: Shell.model
    // Closes the sheet; the presenter may replace it.
    property var dismiss: function() { if (root.appModel) root.appModel.showingAccountSetup = false; }
    readonly property alias setup: setup
    readonly property color accent: Prefs.accentColor

    implicitWidth: 580
    implicitHeight: 560
    width: 580
    height: 560

    AccountSetup {
        id: setup
        appModel: root.appModel
        onCloseRequested: root.dismiss()
    }

    Shortcut {
        sequences: [StandardKey.Cancel]
        onActivated: setup.cancel()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // ---- header ----
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 28
            Layout.rightMargin: 28
            Layout.topMargin: 18
            Layout.bottomMargin: 18
            spacing: 12
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 3
                Text {
                    objectName: "sheetTitle"
                    text: setup.step === "done" ? "You're all set" : "Add a mail account"
                    textFormat: Text.PlainText
                    font.pixelSize: 18
                    font.weight: Font.Bold
                    color: Theme.primary
                }
                Text {
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    text: setup.step === "done" ? "Your mail is downloading in the background."
                                                : "Tandor connects straight to your provider. Nothing passes through our servers."
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    color: Theme.secondary
                }
            }
            Row {
                Layout.alignment: Qt.AlignTop
                Layout.topMargin: 8
                visible: setup.step !== "done"
                spacing: 6
                Repeater {
                    model: 3
                    delegate: Rectangle {
                        required property int index
                        width: index === setup.stepIndex ? 22 : 8
                        height: 6
                        radius: 3
                        color: index <= setup.stepIndex ? root.accent : Theme.withAlpha(Theme.primary, 0.12)
                        Behavior on width { SpringAnimation { spring: 5; damping: 0.85 } }
                        Behavior on color { ColorAnimation { duration: 180 } }
                    }
                }
            }
        }
        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.hairline; opacity: 0.5 }

        // ---- page ----
        Item {
            id: pageArea
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            Loader {
                id: page
                objectName: "setupPage"
                anchors.fill: parent
                anchors.leftMargin: 28
                anchors.rightMargin: 28
                anchors.topMargin: 22
                anchors.bottomMargin: 22
                sourceComponent: ({ choose: chooseStep, address: addressStep, signIn: signInStep, done: doneStep })[setup.step]
                // The new page slides in from the trailing edge while it fades in.
                transform: Translate { id: slide }
                onLoaded: enter.restart()
                ParallelAnimation {
                    id: enter
                    NumberAnimation { target: page; property: "opacity"; from: 0; to: 1; duration: 220; easing.type: Easing.OutCubic }
                    NumberAnimation { target: slide; property: "x"; from: 24; to: 0; duration: 260; easing.type: Easing.OutCubic }
                }
            }
        }
        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.hairline; opacity: 0.5 }

        // ---- footer ----
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 28
            Layout.rightMargin: 28
            Layout.topMargin: 14
            Layout.bottomMargin: 14
            spacing: 10
            GlassButton {
                objectName: "back"
                visible: setup.step === "address" || setup.step === "signIn"
                text: "Back"
                enabled: !(setup.step === "signIn" && setup.working)
                onClicked: setup.back()
            }
            GlassButton {
                objectName: "addAnother"
                visible: setup.step === "done"
                text: "Add Another Account"
                onClicked: setup.addAnother()
            }
            Item { Layout.fillWidth: true }
            Row {
                visible: setup.working && (setup.step === "address" || setup.step === "signIn")
                spacing: 6
                BusyIndicator {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 16
                    height: 16
                    running: parent.visible
                }
                Text {
                    objectName: "progress"
                    anchors.verticalCenter: parent.verticalCenter
                    text: setup.progress
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    color: Theme.secondary
                }
            }
            GlassButton {
                objectName: "cancel"
                visible: setup.step !== "done"
                text: "Cancel"
                onClicked: setup.cancel()
            }
            PrimaryButton {
                objectName: "primary"
                visible: setup.step !== "choose"
                text: setup.step === "address" ? "Continue" : setup.step === "signIn" ? setup.signInTitle : "Done"
                enabled: setup.step === "address" ? setup.canContinue : setup.step === "signIn" ? setup.canSignIn : true
                onClicked: {
                    if (setup.step === "address") setup.findServers();
                    else if (setup.step === "signIn") setup.signIn();
                    else setup.finish();
                }
            }
        }
    }

    Keys.onReturnPressed: primaryAction()
    function primaryAction() {
        if (setup.step === "address" && setup.canContinue) setup.findServers();
        else if (setup.step === "signIn" && setup.canSignIn) setup.signIn();
        else if (setup.step === "done") setup.finish();
    }

    component PrimaryButton: Rectangle {
        id: button
        property string text
        signal clicked()
        implicitWidth: caption.implicitWidth + 36
        implicitHeight: 32
        radius: 16
        color: Theme.accentFill
        opacity: enabled ? 1 : 0.4
        Text {
            id: caption
            anchors.centerIn: parent
            text: button.text
            textFormat: Text.PlainText
            font.pixelSize: 13
            font.weight: Font.DemiBold
            color: "white"
        }
        TapHandler { enabled: button.enabled; onTapped: button.clicked() }
    }

    Component {
        id: chooseStep
        ColumnLayout {
            spacing: 14
            Text {
                text: "Which service is your email with?"
                textFormat: Text.PlainText
                font.pixelSize: 14
                font.weight: Font.DemiBold
                color: Theme.primary
            }
            GridLayout {
                Layout.fillWidth: true
                columns: 2
                columnSpacing: 12
                rowSpacing: 12
                Repeater {
                    model: setup.choices
                    delegate: ProviderTile {
                        required property var modelData
                        objectName: "tile-" + modelData.id
                        Layout.fillWidth: true
                        Layout.preferredWidth: 10
                        option: modelData
                        onPressed: setup.choose(modelData.id)
                    }
                }
            }
            Text {
                text: "Not sure? Choose Other and type your address; Tandor works out the rest."
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: Theme.secondary
            }
            Item { Layout.fillHeight: true }
        }
    }
    Component {
        id: addressStep
        SetupPage {
            objectName: "addressPage"
            contentHeight: address.implicitHeight
            AccountSetupAddressStep {
                id: address
                width: parent.width
                setup: root.setup
            }
        }
    }
    Component {
        id: signInStep
        SetupPage {
            objectName: "signInPage"
            contentHeight: signIn.implicitHeight
            errorItem: signIn.errorBanner
            error: root.setup.error
            AccountSetupSignInStep {
                id: signIn
                width: parent.width
                setup: root.setup
            }
        }
    }
    Component {
        id: doneStep
        ColumnLayout {
            spacing: 18
            Item { Layout.fillHeight: true }
            Rectangle {
                Layout.alignment: Qt.AlignHCenter
                implicitWidth: 76
                implicitHeight: 76
                radius: 38
                color: Qt.rgba(0.2, 0.78, 0.35, 0.14)
                Icon { anchors.centerIn: parent; name: "checkmark"; size: 30; lineWidth: 3; color: "#34c759" }
            }
            ColumnLayout {
                visible: setup.hasAdded
                Layout.alignment: Qt.AlignHCenter
                spacing: 4
                Text {
                    Layout.alignment: Qt.AlignHCenter
                    text: setup.addedEmail
                    textFormat: Text.PlainText
                    font.pixelSize: 16
                    font.weight: Font.DemiBold
                    color: Theme.primary
                }
                Text {
                    Layout.alignment: Qt.AlignHCenter
                    text: "Connected to " + setup.addedHost
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    color: Theme.secondary
                }
            }
            ColumnLayout {
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 320
                spacing: 6
                Text {
                    text: "Give it a short name (optional)"
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    font.weight: Font.Medium
                    color: Theme.secondary
                }
                TextField {
                    id: labelField
                    objectName: "label"
                    Layout.fillWidth: true
                    placeholderText: "e.g. Work or Personal"
                    font.pixelSize: 14
                    text: setup.label
                    onTextEdited: setup.label = text
                    onAccepted: setup.finish()
                    Component.onCompleted: forceActiveFocus()
                }
                Text {
                    text: "Used in the account tabs at the top of the window."
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    color: Theme.withAlpha(Theme.primary, 0.45)
                }
            }
            Item { Layout.fillHeight: true }
        }
    }
}
