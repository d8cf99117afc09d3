import QtQuick
import QtQuick.Controls
import Tandor

// A borderless one-line search field on the glass background, with its magnifier.
GlassBackground {
    id: root
    property alias text: field.text
    property alias placeholder: placeholderText.text
    property int fontSize: 13
    radius: 9
    implicitHeight: 32

    Symbol {
        id: glass
        anchors.left: parent.left
        anchors.leftMargin: 11
        anchors.verticalCenter: parent.verticalCenter
        name: "magnifyingglass"
        size: root.fontSize
        color: Theme.secondary
    }
    TextInput {
        id: field
        objectName: "searchInput"
        anchors.left: glass.right
        anchors.leftMargin: 6
        anchors.right: parent.right
        anchors.rightMargin: 11
        anchors.verticalCenter: parent.verticalCenter
        font.pixelSize: root.fontSize
        color: Theme.primary
        clip: true
        selectByMouse: true
        Text {
            id: placeholderText
            anchors.verticalCenter: parent.verticalCenter
            visible: field.text === ""
            textFormat: Text.PlainText
            font: field.font
            color: Theme.withAlpha(Theme.primary, 0.4)
        }
    }
}
