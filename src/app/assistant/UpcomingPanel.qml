import QtQuick
import QtQuick.Controls
import Tandor

// The next dated things found in mail (bills, deliveries, trips, meetings, deadlines,
// renewals): the first five, each opening the e-mail it came from.
GlassBackground {
    id: root
    property var appModel

    readonly property var items: root.appModel && root.appModel.upcoming ? root.appModel.upcoming.slice(0, 5) : []
    readonly property var styles: ({
        bill: { symbol: "creditcard", color: "#f08c00", label: "Payment due" },
        delivery: { symbol: "shippingbox", color: "#a2845e", label: "Delivery" },
        travel: { symbol: "airplane", color: "#0a84ff", label: "Travel" },
        meeting: { symbol: "calendar", color: "#bf5af2", label: "Meeting" },
        deadline: { symbol: "flag", color: "#e5383b", label: "Deadline" },
        renewal: { symbol: "arrow.triangle.2.circlepath", color: "#30b0c7", label: "Renewal" }
    })
    readonly property var accounts: root.appModel && root.appModel.accounts ? root.appModel.accounts : []

    radius: 14
    implicitHeight: column.implicitHeight + 4

    Column {
        id: column
        width: root.width
        Text {
            x: 14
            topPadding: 11
            bottomPadding: 5
            text: "UPCOMING"
            textFormat: Text.PlainText
            font.pixelSize: 11
            font.weight: Font.DemiBold
            color: Theme.secondary
        }
        Repeater {
            model: root.items
            delegate: Column {
                id: entry
                required property var modelData
                required property int index
                width: column.width
                readonly property var style: root.styles[modelData.kind] || root.styles.bill
                readonly property var now: new Date()
                Rectangle {
                    visible: entry.index > 0
                    x: 46
                    width: parent.width - 46
                    height: 1
                    color: Theme.withAlpha(Theme.primary, 0.045)
                }
                AbstractButton {
                    id: row
                    width: parent.width
                    implicitHeight: 36 + 14
                    hoverEnabled: true
                    ToolTip.visible: hovered
                    ToolTip.text: "Open the email this came from"
                    ToolTip.delay: 600
                    onClicked: {
                        const m = root.appModel;
                        if (m) m.openUpcoming(entry.modelData.threadID);
                    }
                    background: Item {}
                    contentItem: Item {
                        ReaderSymbol {
                            x: 14 + 4
                            anchors.verticalCenter: parent.verticalCenter
                            name: entry.style.symbol
                            size: 14
                            color: entry.style.color
                        }
                        Column {
                            x: 14 + 22 + 10
                            anchors.verticalCenter: parent.verticalCenter
                            width: row.width - x - trailing.width - 8 - 14
                            spacing: 1
                            Text {
                                width: parent.width
                                text: entry.modelData.title !== "" ? entry.modelData.title : entry.style.label
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                font.pixelSize: 13
                                font.weight: Font.Medium
                                color: Theme.primary
                            }
                            Text {
                                width: parent.width
                                text: {
                                    if (root.accounts.length < 2) return entry.style.label;
                                    const id = String(entry.modelData.threadID).split("|")[0];
                                    const account = root.accounts.find((a) => a.id === id);
                                    return entry.style.label + " · " + (account ? account.title : "");
                                }
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                font.pixelSize: 11
                                color: Theme.secondary
                            }
                        }
                        Row {
                            id: trailing
                            anchors.right: parent.right
                            anchors.rightMargin: 14
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 10
                            Text {
                                visible: entry.modelData.amount !== ""
                                anchors.verticalCenter: parent.verticalCenter
                                text: entry.modelData.amount
                                textFormat: Text.PlainText
                                font.pixelSize: 12
                                font.weight: Font.DemiBold
                                color: Theme.primary
                            }
                            Text {
                                readonly property bool soon: Reader.isSoon(entry.modelData.date, entry.now)
                                anchors.verticalCenter: parent.verticalCenter
                                text: Reader.upcomingWhen(entry.modelData.date, entry.modelData.hasTime, entry.now)
                                textFormat: Text.PlainText
                                font.pixelSize: 12
                                font.weight: soon ? Font.DemiBold : Font.Normal
                                color: soon ? "#f08c00" : Theme.secondary
                            }
                            ReaderIconButton {
                                anchors.verticalCenter: parent.verticalCenter
                                size: 24
                                symbol: "checkmark.circle"
                                help: "Done; remove from Upcoming"
                                opacity: row.hovered || hovered ? 1 : 0.35
                                run: () => {
                                    const m = root.appModel;
                                    if (m) m.markUpcomingDone(entry.modelData.threadID);
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
