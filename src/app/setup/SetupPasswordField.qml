import QtQuick
import Tandor
import QtQuick.Controls
import QtQuick.Layouts

// The password of a sign-in with the eye that shows it in clear, over a form that has
// `password`, `revealPassword` and `signIn()`: the add-account sheet, or signing an added
// account in again. Return signs in.
SetupField {
    id: root
    property var form
    readonly property alias input: passwordField

    RowLayout {
        anchors.fill: parent
        spacing: 6
        TextField {
            id: passwordField
            objectName: "password"
            Layout.fillWidth: true
            background: null
            padding: 0
            font.pixelSize: 14
            color: Theme.primary
            echoMode: root.form.revealPassword ? TextInput.Normal : TextInput.Password
            text: root.form.password
            onTextEdited: root.form.password = text
            onAccepted: root.form.signIn()
        }
        Item {
            objectName: "revealPassword"
            implicitWidth: 18
            implicitHeight: 18
            Glyph {
                anchors.centerIn: parent
                name: root.form.revealPassword ? "eye.slash" : "eye"
                size: 16
                color: Theme.secondary
            }
            ToolTip.visible: revealHover.hovered
            ToolTip.text: root.form.revealPassword ? "Hide password" : "Show password"
            HoverHandler { id: revealHover }
            TapHandler { onTapped: root.form.revealPassword = !root.form.revealPassword }
        }
    }
}
