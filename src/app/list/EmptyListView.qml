import QtQuick
import QtQuick.Layouts
import Tandor

// What an empty thread list says instead of rows.
Item {
    id: root
    property var appModel
    property var listState
    // An account in view in trouble: said instead of "Inbox zero" and the like, since its
    // mail is not known to be gone.
    readonly property bool troubled: !!root.listState && root.listState.emptyByNotices
    signal signInRequested(var notice)

    AccountNotices {
        objectName: "emptyNotices"
        visible: root.troubled
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 380)
        centred: true
        appModel: root.appModel
        notices: root.listState ? root.listState.notices : []
        onSignInRequested: (notice) => root.signInRequested(notice)
    }

    ColumnLayout {
        visible: !!root.listState && root.listState.emptyTitle !== "" && !root.troubled
        anchors.centerIn: parent
        width: Math.min(parent.width - 32, 360)
        spacing: 8

        Symbol {
            Layout.alignment: Qt.AlignHCenter
            name: root.listState ? root.listState.emptyIcon : "tray"
            size: 30
            lineWidth: 1.2
            color: Theme.withAlpha(Theme.primary, 0.45)
        }
        Text {
            objectName: "emptyTitle"
            Layout.alignment: Qt.AlignHCenter
            text: root.listState ? root.listState.emptyTitle : ""
            textFormat: Text.PlainText
            font.pixelSize: 15
            font.weight: Font.DemiBold
            color: Theme.primary
        }
        Text {
            Layout.alignment: Qt.AlignHCenter
            visible: text !== ""
            text: root.listState ? root.listState.emptyDetail : ""
            textFormat: Text.PlainText
            font.pixelSize: 13
            color: Theme.secondary
        }
        GlassButton {
            objectName: "emptyAddAccount"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 6
            visible: !!root.appModel && root.appModel.hasLoaded && root.appModel.accounts.length === 0
            text: "Add Account"
            prominent: true
            onClicked: root.appModel.showingAccountSetup = true
        }
    }
}
