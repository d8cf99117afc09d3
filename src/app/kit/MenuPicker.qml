import QtQuick
import Tandor
import QtQuick.Controls

// A menu picker at its natural size over a list of {title, value} entries. `current` is
// the chosen value; a value that no entry has leaves the picker without a visible choice.
// `picked` tells a choice made by the user.
ComboBox {
    id: root
    property var entries: []
    property var current
    signal picked(var value)

    model: entries
    textRole: "title"
    valueRole: "value"
    currentIndex: {
        for (let i = 0; i < entries.length; ++i)
            if (entries[i].value === current) return i;
        return -1;
    }
    displayText: currentIndex >= 0 ? entries[currentIndex].title : ""
    onActivated: (index) => root.picked(entries[index].value)
    delegate: PickerItem {
        width: ListView.view.width
        text: modelData.title
        highlighted: root.highlightedIndex === index
    }

    font.pixelSize: 13
    implicitHeight: 26
    leftPadding: 9
    rightPadding: 24
    implicitWidth: Math.max(90, widest.width + leftPadding + rightPadding + 8)

    TextMetrics {
        id: widest
        font: root.font
        text: {
            let longest = "";
            for (const e of root.entries) if (e.title.length > longest.length) longest = e.title;
            return longest;
        }
    }
    background: Rectangle {
        radius: 6
        color: root.down ? Theme.withAlpha(Theme.primary, 0.12) : Theme.withAlpha(Theme.primary, 0.06)
        border.width: 1
        border.color: Theme.hairline
        opacity: root.enabled ? 1 : 0.5
    }
    contentItem: Text {
        text: root.displayText
        font: root.font
        color: Theme.primary
        opacity: root.enabled ? 1 : 0.45
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        textFormat: Text.PlainText
    }
    indicator: Icon {
        x: root.width - width - 8
        anchors.verticalCenter: parent.verticalCenter
        name: "chevron.down"
        size: 10
        lineWidth: 2
        color: Theme.secondary
        opacity: root.enabled ? 1 : 0.45
    }
}
