import QtQuick
import QtQuick.Controls
import Tandor

// Says that tracking images were removed, and lists them on request.
Item {
    id: root
    property var trackers: []  // [{service, host, title}]
    property bool showing: false

    implicitWidth: badge.implicitWidth
    implicitHeight: badge.implicitHeight

    AbstractButton {
        id: badge
        objectName: "trackerBadge"
        hoverEnabled: true
        implicitWidth: row.implicitWidth
        implicitHeight: row.implicitHeight
        ToolTip.visible: hovered && !root.showing
        ToolTip.text: "See what was blocked"
        ToolTip.delay: 600
        onClicked: root.showing = !root.showing
        background: Item {}
        contentItem: Item {}
        Row {
            id: row
            spacing: 4
            ReaderSymbol { name: "shield.lefthalf.filled"; size: 12; color: Theme.secondary; anchors.verticalCenter: parent.verticalCenter }
            Text {
                text: root.trackers.length + " tracker" + (root.trackers.length === 1 ? "" : "s") + " blocked"
                textFormat: Text.PlainText
                font.pixelSize: 11
                color: Theme.secondary
            }
        }
    }

    Popup {
        objectName: "trackerPopover"
        y: badge.height + 6
        visible: root.showing
        onClosed: root.showing = false
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        width: 300
        padding: 14
        background: Panel { radius: 10 }
        contentItem: Column {
            spacing: 8
            Text { text: "Blocked Trackers"; textFormat: Text.PlainText; font.pixelSize: 13; font.weight: Font.DemiBold; color: Theme.primary }
            Repeater {
                model: root.trackers
                delegate: Row {
                    required property var modelData
                    spacing: 6
                    ReaderSymbol { name: "shield.slash"; size: 12; color: Theme.secondary; anchors.verticalCenter: parent.verticalCenter }
                    Text {
                        width: 250
                        text: modelData.title !== undefined ? modelData.title
                              : (modelData.service !== undefined && modelData.service !== null ? modelData.service + " · " + modelData.host : modelData.host)
                        textFormat: Text.PlainText
                        elide: Text.ElideMiddle
                        font.pixelSize: 12
                        color: Theme.primary
                    }
                }
            }
            Text {
                topPadding: 2
                width: 272
                text: "Invisible images that tell the sender when, where and how often the message is opened. They were not loaded."
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 11
                color: Theme.secondary
            }
        }
    }
}
