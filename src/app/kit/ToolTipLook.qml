import QtQuick
import QtQuick.Controls
import Tandor

// Every `ToolTip.text` of the app's windows shows in one tool tip that the engine shares.
// This gives it a plain-text label (tips quote subjects and senders, which must never be
// read as markup) and the window's colours.
Item {
    id: root
    Component.onCompleted: {
        const tip = root.ToolTip.toolTip;
        // The style's own label would go on reading each tip as markup, even unseen.
        const oldLabel = tip.contentItem;
        const oldFrame = tip.background;
        tip.contentItem = label.createObject(tip, { tip: tip });
        tip.background = frame.createObject(tip);
        if (oldLabel) oldLabel.destroy();
        if (oldFrame) oldFrame.destroy();
    }

    Component {
        id: label
        Text {
            property ToolTip tip
            text: tip ? tip.text : ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 12
            color: Theme.primary
        }
    }
    Component {
        id: frame
        Rectangle {
            radius: 5
            color: Theme.panelColor
            border.width: 1
            border.color: Theme.dark ? Theme.withAlpha("white", 0.12) : Theme.withAlpha("black", 0.14)
        }
    }
}
