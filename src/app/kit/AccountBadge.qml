import QtQuick
import Tandor

// One of the user's accounts: a rounded square in the account's colour with the first
// letter of its title.
Item {
    id: root
    property var label  // the name the user gave the account, or undefined
    property string email
    property int colorIndex: 0
    property real size: 20

    implicitWidth: size
    implicitHeight: size

    readonly property string title: Theme.accountTitle(root.label, root.email)
    readonly property string letter: {
        const chars = Array.from(root.title);
        return chars.length > 0 ? chars[0].toUpperCase() : "?";
    }

    Accessible.role: Accessible.Graphic
    Accessible.name: root.title

    Rectangle {
        anchors.fill: parent
        radius: root.size * 0.28
        color: Theme.accountColor(root.colorIndex)
        Text {
            anchors.centerIn: parent
            text: root.letter
            textFormat: Text.PlainText
            color: "white"
            font.pixelSize: Math.max(1, Math.round(root.size * 0.58))
            font.bold: true
        }
    }
}
