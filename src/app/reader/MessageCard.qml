import QtQuick
import QtQuick.Controls
import Tandor

// One message of the open conversation. Collapsed it is a one-line header; expanded it
// names the sender's address and the recipients and shows the body: a spinner while it
// is fetched, the error with "Retry", or the message with its warning, invitation,
// translation, actions, web view or linked text, and attachments.
Item {
    id: root
    property var appModel
    property ModelRevision revision
    // The message, from the conversation's rows.
    required property var messageID
    required property var fromName
    required property var fromEmail
    required property var to
    required property var cc
    required property var date
    required property var snippet
    required property var hasAttachments

    // Owned by the card so they survive collapsing and the switch of documents.
    // The height is measured from nothing, so that even the first report is taken.
    property real webHeight: 0
    property bool pageReady: false
    property bool webMeasured: false
    // The room a body that is still on its way stands in: what follows the message (its
    // attachments, the next card, the reply row) waits below it rather than being drawn
    // under the header and pushed down when the body's height is known. The conversation
    // gives its own height, so nothing that follows is in sight until then.
    property real bodyReserve: 160

    // The user asked for the whole of a long message, where its beginning ends.
    signal wholeRequested()
    function showWhole(body) {
        body.whole = true;
        root.wholeRequested();
    }

    readonly property var r: root.revision
    // The model's reader lookups, read again whenever the revision moves on.
    readonly property var m: root.revision && root.appModel ? root.appModel : null
    readonly property bool expanded: { if (r) r.value; return !!m && m.isExpanded(root.messageID); }
    readonly property var prepared: { if (r) r.value; return m && root.expanded ? m.preparedBody(root.messageID) || null : null; }
    readonly property bool loading: { if (r) r.value; return !!m && m.isLoadingBody(root.messageID); }
    // The body shows once it is fetched and prepared; a fetched body still being prepared keeps the spinner.
    readonly property bool hasBody: { if (r) r.value; return !!m && root.expanded && !!root.prepared && m.hasBody(root.messageID); }
    readonly property string error: { if (r) r.value; return m && root.expanded ? m.bodyError(root.messageID) : ""; }
    readonly property bool isHTML: !!root.prepared && !!root.prepared.blocked && !!root.prepared.allowed
    readonly property bool imagesShown: { if (r) r.value; return !Prefs.blockRemoteImages || (!!m && m.areImagesAllowed(root.messageID)); }
    readonly property var document: root.isHTML ? (root.imagesShown ? root.prepared.allowed : root.prepared.blocked) : null
    readonly property var trackers: root.prepared && root.prepared.trackers ? root.prepared.trackers : []
    readonly property bool hasRemoteImages: !!root.prepared && !!root.prepared.hasRemoteImages
    readonly property string foreign: { if (r) r.value; return m && root.expanded ? m.foreignLanguage(root.messageID) : ""; }
    readonly property var translation: r && root.expanded ? r.call("translation", [root.messageID], undefined) : undefined
    readonly property bool hasTranslation: root.translation !== undefined && root.translation !== null
    readonly property bool aiConfigured: !!root.appModel && !!root.appModel.aiConfigured
    readonly property var warning: { if (r) r.value; return m && root.expanded ? m.senderWarning(root.messageID) || null : null; }
    readonly property var invite: r && root.expanded ? r.call("invite", [root.messageID], null) : null
    readonly property var attachments: { if (r) r.value; return m && root.hasBody ? m.attachments(root.messageID) : []; }
    readonly property string recipients: [root.to, root.cc].filter((x) => x && x !== "").join(", ")
    readonly property bool showsActions: root.trackers.length > 0 || (!root.imagesShown && root.hasRemoteImages)
                                         || (root.foreign !== "" && !root.hasTranslation)

    implicitHeight: column.implicitHeight

    Rectangle {  // the separator between cards
        width: parent.width
        height: 1
        color: Theme.hairline
        z: 1
    }

    Column {
        id: column
        width: parent.width

        // ---- the header ----
        AbstractButton {
            id: header
            width: parent.width
            implicitHeight: headerRow.implicitHeight + 24
            onClicked: { if (root.m) root.m.toggleExpandedMessage(root.messageID); }
            background: Item {}
            contentItem: Item {}
            TapHandler {
                acceptedButtons: Qt.RightButton
                onTapped: contextMenu.popup()
            }
            Row {
                id: headerRow
                y: 12
                width: parent.width
                spacing: 10
                Avatar {
                    anchors.verticalCenter: parent.verticalCenter
                    name: root.fromName || ""
                    email: root.fromEmail || ""
                    size: 30
                }
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    width: headerRow.width - 40 - trailing.width - 8
                    spacing: 1
                    Row {
                        width: parent.width
                        spacing: 6
                        Text {
                            id: senderName
                            text: root.fromName ? root.fromName : (root.fromEmail || "")
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            width: Math.min(implicitWidth, parent.width)
                            font.pixelSize: 13
                            font.weight: Font.DemiBold
                            color: Theme.primary
                        }
                        Text {
                            visible: root.expanded
                            anchors.baseline: senderName.baseline
                            text: root.fromEmail || ""
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            width: Math.max(0, Math.min(implicitWidth, parent.width - senderName.width - 6))
                            font.pixelSize: 11
                            color: Theme.withAlpha(Theme.secondary, 0.7)
                        }
                    }
                    Text {
                        width: parent.width
                        text: root.expanded ? "to " + root.recipients : (root.snippet || "")
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font.pixelSize: 11
                        color: Theme.secondary
                    }
                }
                Row {
                    id: trailing
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 6
                    ReaderSymbol {
                        visible: !!root.hasAttachments && !root.expanded
                        anchors.verticalCenter: parent.verticalCenter
                        name: "paperclip"
                        size: 11
                        color: Theme.secondary
                    }
                    Text {
                        text: root.date ? Dates.full(root.date) : ""
                        textFormat: Text.PlainText
                        font.pixelSize: 11
                        color: Theme.secondary
                    }
                }
            }
            AppMenu {
                id: contextMenu
                PlainMenuItem { text: "Reply"; onTriggered: root.m.replyToMessage("reply", root.messageID) }
                PlainMenuItem { text: "Reply All"; onTriggered: root.m.replyToMessage("replyAll", root.messageID) }
                PlainMenuItem { text: "Forward"; onTriggered: root.m.replyToMessage("forward", root.messageID) }
            }
        }

        // ---- the content ----
        Item {
            visible: root.expanded
            width: parent.width
            height: visible ? content.implicitHeight + 18 : 0
            Loader {
                id: content
                y: 2
                width: parent.width
                active: root.expanded
                sourceComponent: root.hasBody ? bodyView : root.error !== "" ? errorRow : spinner
            }
        }
    }

    Component {
        id: spinner
        Item {
            implicitHeight: root.bodyReserve
            DelayedSpinner {
                anchors.horizontalCenter: parent.horizontalCenter
                y: 30
                label: "Loading message…"
                delay: 150
            }
            // After the change that showed the spinner has settled: loading announces at once.
            Component.onCompleted: Qt.callLater(() => { if (root && root.m) root.m.loadBodyOf(root.messageID); })
        }
    }

    Component {
        id: errorRow
        Row {
            spacing: 8
            ReaderSymbol { name: "exclamationmark.triangle"; size: 13; color: Theme.secondary; anchors.verticalCenter: parent.verticalCenter }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: root.error
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: Theme.secondary
            }
            GlassButton {
                text: "Retry"
                onClicked: root.m.loadBodyOf(root.messageID)
            }
        }
    }

    Component {
        id: bodyView
        Column {
            id: body
            spacing: 12
            // A long message shows its beginning until the user asks for the whole.
            property bool whole: false
            // An HTML mail shows its beginning: until the whole is asked for and while it loads.
            readonly property bool htmlCut: root.isHTML && !!root.document && !!root.document.cut
                                            && (!body.whole || (!!webLoader.item && webLoader.item.replacing))

            SenderWarningBanner {
                visible: !!root.warning
                width: root.width
                warning: root.warning
                onDismissed: root.m.dismissSenderWarning(root.messageID)
            }
            Loader {
                active: !!root.invite
                visible: active
                width: root.width
                sourceComponent: InviteCard {
                    appModel: root.appModel
                    revision: root.revision
                    invite: root.invite
                    messageID: root.messageID
                }
            }
            TranslationCard {
                visible: root.isHTML && root.hasTranslation
                width: root.width
                text: root.hasTranslation ? root.translation : ""
                language: Prefs.readingLanguageName
                from: root.foreign !== "" ? root.foreign : undefined
                working: root.r.call("isTranslating", [root.messageID], false)
                waiting: root.r.call("isTranslationWaiting", [root.messageID], false)
                note: root.r.call("translationNote", [root.messageID], "")
                onCloseRequested: root.r.invoke("closeTranslation", [root.messageID])
                onStopRequested: root.r.invoke("stopTranslation", [root.messageID])
            }
            Row {
                visible: root.isHTML && root.showsActions
                spacing: 14
                AbstractButton {
                    visible: root.foreign !== "" && !root.hasTranslation && root.aiConfigured
                    hoverEnabled: true
                    implicitWidth: offer.implicitWidth + 20
                    implicitHeight: offer.implicitHeight + 8
                    ToolTip.visible: hovered
                    ToolTip.text: "Read this in " + Prefs.readingLanguageName
                    ToolTip.delay: 600
                    onClicked: root.r.invoke("translateMessage", [root.messageID])
                    background: TintedGlass { strength: 0.12 }
                    contentItem: Item {
                        Row {
                            id: offer
                            anchors.centerIn: parent
                            spacing: 5
                            ReaderSymbol { name: "character.bubble"; size: 12; color: Theme.accent; anchors.verticalCenter: parent.verticalCenter }
                            Text { text: "Translate from " + root.foreign; textFormat: Text.PlainText; font.pixelSize: 12; font.weight: Font.DemiBold; color: Theme.accent }
                        }
                    }
                }
                TrackerBadge {
                    visible: root.trackers.length > 0
                    anchors.verticalCenter: parent.verticalCenter
                    trackers: root.trackers
                }
                AbstractButton {
                    visible: !root.imagesShown && root.hasRemoteImages
                    // A click leaves the keys where they were: with the mail's page, they go
                    // on to the page with the pictures, and Ctrl+C copies what was selected.
                    focusPolicy: Qt.TabFocus
                    anchors.verticalCenter: parent.verticalCenter
                    implicitWidth: notice.implicitWidth
                    implicitHeight: notice.implicitHeight
                    onClicked: root.m.allowImages(root.messageID)
                    background: Item {}
                    contentItem: Item {}
                    Row {
                        id: notice
                        spacing: 4
                        ReaderSymbol { name: "eye.slash"; size: 12; color: Theme.secondary; anchors.verticalCenter: parent.verticalCenter }
                        Text { text: "Images are blocked. Load them"; textFormat: Text.PlainText; font.pixelSize: 11; color: Theme.secondary }
                    }
                }
            }
            // Above the document, so that it is in sight where the document begins, and below
            // it, where the beginning shown ends. It stays while the whole loads behind the
            // beginning, which stays on screen until then.
            LongMessageNotice {
                width: root.width
                visible: body.htmlCut
                working: body.whole
                onShowWholeRequested: root.showWhole(body)
            }
            Item {
                visible: root.isHTML
                width: root.width
                height: root.pageReady && root.webMeasured ? root.webHeight : Math.max(root.webHeight, root.bodyReserve)
                Rectangle {
                    anchors.fill: parent
                    radius: 7
                    color: root.document && root.document.forcesLight && root.pageReady ? "white" : "transparent"
                }
                // Only an HTML body has a web view: each one is a page of the web engine, made
                // and torn down with the card, and plain text needs none.
                Loader {
                    id: webLoader
                    anchors.fill: parent
                    active: root.isHTML
                    sourceComponent: MessageWebView {
                        objectName: "messageWeb"
                        opacity: root.pageReady ? 1 : 0
                        Behavior on opacity { NumberAnimation { duration: 150; easing.type: Easing.OutQuad } }
                        html: !root.document ? "" : root.document.cut && body.whole ? root.document.whole : root.document.html
                        allowsRemoteImages: root.imagesShown && root.hasRemoteImages
                        dark: Theme.dark
                        contentHeight: root.webHeight
                        ready: root.pageReady
                        onHeightReported: (h) => {
                            root.webHeight = h;
                            root.webMeasured = true;
                        }
                        onReadyReported: root.pageReady = true
                    }
                }
                DelayedSpinner {
                    anchors.horizontalCenter: parent.horizontalCenter
                    y: 30
                    visible: !root.pageReady
                    delay: 150
                }
            }
            LongMessageNotice {
                width: root.width
                visible: body.htmlCut
                working: body.whole
                onShowWholeRequested: root.showWhole(body)
            }
            // Plain text shows its beginning until the whole is asked for; the whole then
            // grows from there at the end, in order, a part at a time.
            StreamedTextView {
                id: plainBody
                objectName: "plainText"
                visible: !root.isHTML
                width: root.width
                readonly property bool cut: !!root.prepared && !!root.prepared.textCut
                text: !root.isHTML && root.hasBody ? root.m.bodyText(root.messageID, body.whole) : ""
                markdown: false
                links: true
                partLength: 16384
                partName: "plainTextPart"
                pixelSize: 14
                lineHeight: 1.4
                linkColor: Theme.accent
                onLinkActivated: (link) => MessageWeb.openLink(link)
            }
            // Where the text shown ends: what is left and, while it comes, that it is coming.
            LongMessageNotice {
                width: root.width
                visible: !root.isHTML && plainBody.cut && (!body.whole || !plainBody.caughtUp)
                working: body.whole
                onShowWholeRequested: root.showWhole(body)
            }
            AttachmentStrip {
                objectName: "attachmentStrip"
                visible: root.attachments.length > 0
                width: root.width
                attachments: root.attachments
                onOpenRequested: (a) => Reader.openAttachment(a.filename, root.m.attachmentData(root.messageID, a.id))
                onSaveRequested: (a) => root.m.saveAttachment(root.messageID, a.id)
            }
        }
    }
}
