import QtQuick
import Tandor

// A sender's round mark: the company logo when one is known, else the initials on a
// colour of the address. It changes to the logo as soon as the logo arrives.
Item {
    id: root
    property string name
    property string email
    property real size: 32

    implicitWidth: size
    implicitHeight: size

    readonly property string logo: {
        SenderLogos.revision;  // ask again whenever a logo arrives or the preference changes
        return SenderLogos.imageSource(root.email);
    }
    readonly property color tone: Theme.avatarColor(root.email)

    Accessible.role: Accessible.Graphic
    Accessible.name: root.name !== "" ? root.name : root.email

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        visible: root.logo === ""
        gradient: Gradient {
            GradientStop { position: 0; color: Theme.withAlpha(root.tone, 0.85) }
            GradientStop { position: 1; color: root.tone }
        }
        Text {
            anchors.centerIn: parent
            text: Theme.initials(root.name, root.email)
            textFormat: Text.PlainText
            color: "white"
            font.pixelSize: Math.max(1, Math.round(root.size * 0.38))
            font.weight: Font.DemiBold
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        visible: root.logo !== ""
        color: "white"
        border.width: 0.5
        border.color: Qt.rgba(0, 0, 0, 0.12)
        Image {
            anchors.centerIn: parent
            width: root.size * 0.72
            height: width
            source: root.logo
            sourceSize: Qt.size(Math.ceil(width * 2), Math.ceil(height * 2))
            fillMode: Image.PreserveAspectFit
            smooth: true
            mipmap: true
        }
    }
}
