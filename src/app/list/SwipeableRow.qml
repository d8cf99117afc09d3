import QtQuick
import QtQuick.Controls
import Tandor

// A thread row that a two-finger swipe slides sideways over its action buttons. A click
// on a row at rest selects it; a click on a moved row closes it.
Item {
    id: root
    property var appModel
    property var listState
    property SwipeTracker tracker
    property var row
    property bool selected: false
    property bool narrow: false
    signal contextMenuRequested(real x, real y)

    readonly property string threadID: row ? row.threadID : ""
    readonly property real offset: tracker ? (tracker.revision, tracker.offset(threadID)) : 0
    readonly property bool dragging: tracker ? tracker.draggingRow === threadID : false
    readonly property var rightButtons: tracker && offset > 0 ? tracker.buttons("right", threadID) : []
    readonly property var leftButtons: tracker && offset < 0 ? tracker.buttons("left", threadID) : []

    implicitHeight: content.implicitHeight
    // Only a row moved sideways has anything to cut: a clip on every row at rest costs
    // each frame of a scroll.
    clip: content.x !== 0

    function close() { if (tracker) tracker.close(threadID); }

    // Report the frame in window coordinates so the tracker knows which row is under the fingers.
    function reportFrame() {
        if (!tracker || !threadID || !root.visible || !root.Window.window) return;
        // Rows the list keeps ready outside its viewport are not under the fingers.
        const view = root.ListView.view;
        if (view) {
            const top = root.mapToItem(view, 0, 0).y;
            if (top + root.height <= 0 || top >= view.height) {
                tracker.removeFrame(threadID);
                return;
            }
        }
        const p = root.mapToItem(null, 0, 0);
        tracker.setFrame(threadID, p.x, p.y, root.width, root.height);
        reportedID = threadID;
    }
    onXChanged: reportFrame()
    onYChanged: reportFrame()
    onWidthChanged: reportFrame()
    onHeightChanged: reportFrame()
    property string reportedID
    onThreadIDChanged: {
        if (tracker && reportedID !== "" && reportedID !== threadID) tracker.removeFrame(reportedID);
        reportFrame();
    }
    Connections {
        target: root.tracker
        function onFramesNeeded() { root.reportFrame(); }
    }
    Component.onCompleted: reportFrame()
    Component.onDestruction: if (tracker && threadID) tracker.removeFrame(threadID)
    // The list keeps a row that scrolls out for one that scrolls in: while it waits it is
    // under no fingers, and it takes its next conversation's offset without animating.
    property bool pooled: false
    ListView.onPooled: {
        pooled = true;
        if (tracker && reportedID !== "") tracker.removeFrame(reportedID);
        reportedID = "";
    }
    ListView.onReused: {
        pooled = false;
        reportFrame();
    }

    component SwipeButton: AbstractButton {
        id: button
        property var info
        property bool wide: false
        width: wide ? 128 : 84
        height: root.height
        focusPolicy: Qt.NoFocus
        Behavior on width { NumberAnimation { duration: 150; easing.type: Easing.OutCubic } }
        onClicked: root.tracker.run(info.action, root.threadID)
        contentItem: Item {
            Rectangle {
                anchors.centerIn: parent
                width: button.wide ? 124 : 78
                height: 26
                radius: 13
                gradient: Gradient {
                    GradientStop { position: 0; color: Qt.lighter(button.info.color, 1.12) }
                    GradientStop { position: 1; color: button.info.color }
                }
                Behavior on width { NumberAnimation { duration: 150; easing.type: Easing.OutCubic } }
                Row {
                    anchors.centerIn: parent
                    spacing: 5
                    Symbol {
                        anchors.verticalCenter: parent.verticalCenter
                        name: button.info.icon
                        size: 11.5
                        color: "white"
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: button.info.label
                        font.pixelSize: 11
                        font.weight: Font.DemiBold
                        color: "white"
                    }
                }
            }
        }
        background: null
    }

    // Below the row's content, so that the code chip keeps its own clicks.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onClicked: (mouse) => {
            if (mouse.button === Qt.RightButton) {
                root.contextMenuRequested(mouse.x, mouse.y);
            } else if (root.offset === 0) {
                root.appModel.selectThread(root.threadID);
            } else {
                root.close();
            }
        }
    }

    // Buttons behind the row: the right list at the leading edge, the left list (primary
    // outermost) at the trailing edge.
    Row {
        visible: root.offset > 0
        anchors.left: parent.left
        anchors.leftMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6
        Repeater {
            model: root.rightButtons
            delegate: SwipeButton {
                required property var modelData
                required property int index
                info: modelData
                wide: index === 0 && root.offset > 200
            }
        }
    }
    Row {
        visible: root.offset < 0
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6
        layoutDirection: Qt.RightToLeft
        Repeater {
            model: root.leftButtons
            delegate: SwipeButton {
                required property var modelData
                required property int index
                info: modelData
                wide: index === 0 && root.offset < -200
            }
        }
    }

    ThreadRow {
        id: content
        width: root.width
        height: root.height
        x: root.offset
        Behavior on x {
            enabled: !root.dragging && !root.pooled
            SpringAnimation { spring: 5; damping: 0.5; epsilon: 0.5 }
        }
        row: root.row
        selected: root.selected
        narrow: root.narrow
        listState: root.listState

        // Opaque while moved, so it covers the buttons it has not uncovered yet.
        Rectangle {
            z: -1
            anchors.fill: parent
            color: Theme.dark ? Qt.rgba(0.15, 0.15, 0.162, 1) : "white"
            opacity: root.offset === 0 ? 0 : 1
        }
    }
}
