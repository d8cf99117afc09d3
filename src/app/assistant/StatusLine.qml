import QtQuick
import Tandor

// A symbol and a line of secondary text.
Row {
    id: root
    property string symbol
    property string text
    spacing: 6
    ReaderSymbol { name: root.symbol; size: 12.5; color: Theme.secondary; anchors.verticalCenter: parent.verticalCenter }
    Text { text: root.text; textFormat: Text.PlainText; font.pixelSize: 12; color: Theme.secondary; wrapMode: Text.Wrap }
}
