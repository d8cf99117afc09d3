import QtQuick
import Tandor
import QtQuick.Layouts

// One provider on the first page of the add-account sheet: badge, label, hint and a chevron
// that shows, with an accent tint, while the pointer is over the tile.
Rectangle {
    id: root
    property var option  // the choice's entry: id, label, hint
    signal pressed()

    readonly property bool hovering: hover.hovered
    implicitHeight: 70
    radius: 14
    color: hovering ? Theme.withAlpha(Prefs.accentColor, 0.12) : Theme.withAlpha(Theme.primary, 0.04)
    border.width: 1
    border.color: Theme.hairline

    HoverHandler { id: hover }
    TapHandler { onTapped: root.pressed() }

    RowLayout {
        anchors.fill: parent
        anchors.margins: 12
        spacing: 12
        ProviderBadge { option: root.option.id; size: 36 }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Text {
                text: root.option.label
                textFormat: Text.PlainText
                font.pixelSize: 14
                font.weight: Font.DemiBold
                color: Theme.primary
            }
            Text {
                Layout.fillWidth: true
                text: root.option.hint
                textFormat: Text.PlainText
                font.pixelSize: 11
                color: Theme.secondary
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
        }
        Icon {
            name: "chevron.right"
            size: 10
            lineWidth: 2.4
            color: Theme.withAlpha(Theme.primary, 0.3)
            opacity: root.hovering ? 1 : 0
        }
    }
}
