import QtQuick
import Tandor
import QtQuick.Layouts

// The two rows of the guide's last step: making Tandor the default mail app, and opening
// at login. Both act on the system at once; the login switch shows what the system reports.
ColumnLayout {
    id: root
    spacing: 10

    component RowFrame: Rectangle {
        id: frame
        property string title
        property string detail
        default property alias control: holder.data
        Layout.fillWidth: true
        implicitHeight: content.implicitHeight + 22
        radius: 14
        color: Theme.withAlpha(Theme.primary, 0.04)
        border.width: 1
        border.color: Theme.hairline
        RowLayout {
            id: content
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            ColumnLayout {
                Layout.fillWidth: true
                Layout.preferredWidth: 1000  // takes the room the control leaves
                spacing: 1
                Text { text: frame.title; textFormat: Text.PlainText; font.pixelSize: 13; color: Theme.primary }
                Text { text: frame.detail; textFormat: Text.PlainText; font.pixelSize: 12; color: Theme.secondary }
            }
            Row { id: holder; Layout.alignment: Qt.AlignRight | Qt.AlignVCenter }
        }
    }

    RowFrame {
        id: mailApp
        objectName: "defaultMailAppRow"
        property bool isDefault: false
        title: "Default mail app"
        detail: "Email links open in Tandor"
        Connections {
            target: Prefs
            function onDefaultMailAppResult(ok) { mailApp.isDefault = ok; }
        }
        GlassButton {
            visible: !mailApp.isDefault
            text: "Use Tandor"
            font.pixelSize: 12
            onClicked: Prefs.makeDefaultMailApp()
        }
        Row {
            visible: mailApp.isDefault
            spacing: 4
            Glyph { name: "checkmark.circle.fill"; size: 13; color: "#34c759" }
            Text { text: "Done"; textFormat: Text.PlainText; font.pixelSize: 12; font.weight: Font.Medium; color: "#34c759" }
        }
    }
    RowFrame {
        id: login
        objectName: "launchAtLoginRow"
        property bool on: Prefs.launchAtLogin
        title: "Open at login"
        detail: "So new mail reaches you at the top of the screen"
        SmallSwitch {
            checked: login.on
            onToggled: {
                Prefs.launchAtLogin = checked;
                login.on = Prefs.launchAtLogin;  // a refused registration puts the switch back
                checked = Qt.binding(() => login.on);
            }
        }
    }
}
