import QtQuick
import QtQuick.Layouts
import Tandor

// The clean-up section's bottom bar: after how many days unopened promotions and
// newsletters leave the inbox by themselves.
Item {
    id: root
    objectName: "autoArchiveBar"
    implicitHeight: 44
    height: 44

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 18
        anchors.rightMargin: 18
        spacing: 10
        Symbol { name: "clock"; size: 14; color: Theme.secondary }
        Text {
            text: "Archive promotions and newsletters I haven't opened"
            textFormat: Text.PlainText
            font.pixelSize: 13
            color: Theme.primary
        }
        MenuPicker {
            objectName: "autoArchivePicker"
            entries: [{ title: "Never", value: 0 }, { title: "After 3 days", value: 3 }, { title: "After 7 days", value: 7 },
                      { title: "After 14 days", value: 14 }, { title: "After 30 days", value: 30 }]
            current: Prefs.autoArchiveDays
            onPicked: (value) => Prefs.autoArchiveDays = value
        }
        Item { Layout.fillWidth: true }
        Text {
            text: "Only mail Tandor AI tagged Promotion or Newsletter. Starred mail is never touched."
            textFormat: Text.PlainText
            font.pixelSize: 11
            color: Theme.withAlpha(Theme.primary, 0.45)
            maximumLineCount: 1
            elide: Text.ElideRight
            Layout.maximumWidth: Math.ceil(implicitWidth)  // a fractional width is rounded down
            Layout.fillWidth: true
        }
    }
}
