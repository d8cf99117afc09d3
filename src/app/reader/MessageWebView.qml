import QtQuick
import QtQuick.Controls
import QtQuick.Window
import QtWebEngine
import Tandor

// One prepared message document in a web view. The view never scrolls vertically by
// itself: the size script reports the document's size and the view asks its card for
// that height; mail wider than the view is scaled down by page zoom. The mail's own
// scripts never run, nothing but the document (and its images, when allowed) loads,
// nothing navigates the view away from it, and links open in the desktop's browser or
// mail application.
Item {
    id: root
    property string html
    property bool allowsRemoteImages: false
    // Drawn for the dark appearance (light text and links) unless the mail sets its own colours.
    property bool dark: false
    // Owned by the card: the height it gives the view and whether the document is ready.
    property real contentHeight: 60
    property bool ready: false
    signal heightReported(real height)
    signal readyReported()

    // Outside a list that scrolls, the view is as tall as the mail, and very long mail
    // stops growing it here and scrolls inside it instead: a picture is drawn at most about
    // 16,000 pixels tall, and the rest of a taller view would be cut off.
    property real maxHeight: 16000
    readonly property bool capped: root.scroller === null && root.contentHeight >= root.maxHeight
    // What the view was last handed: the document and how it is drawn.
    property string loaded: ""
    property bool loadedImages: false
    property bool loadedDark: false
    // The page on screen and the address of its document, held until another document
    // replaces it on screen and when the view goes; `shown` once the page has loaded it.
    property Item page: null
    property url published
    property url shown
    readonly property Item view: root.page
    // A document that replaces one on screen loads in a page of its own behind it, and
    // takes its place only once it is laid out and scrolled to the same place: the
    // beginning of a long mail stays in sight while the whole loads, and nothing flashes
    // when images are allowed or the appearance changes.
    property Item incoming: null
    readonly property bool replacing: root.incoming !== null
    // Mail wider than the view even scaled down goes on to the right: a scroll bar at the
    // bottom of what is in sight of it says so and moves it, as do sideways and
    // Shift-turned wheels.
    readonly property bool wide: !!root.page && root.page.contentWide > root.page.viewWide + 2
    // The bar takes room of its own below the mail, so that at the mail's end it covers
    // none of its last line; the view asks its card for that much more than the mail.
    readonly property real barRoom: sideways.visible ? sideways.height : 0
    readonly property real mailHeight: Math.max(0, root.height - root.barRoom)
    // The mail's height as last taken, without the bar's room.
    property real measuredHeight: -1
    onBarRoomChanged: if (root.measuredHeight >= 0) takeHeight(root.page, root.measuredHeight)

    // In a list that scrolls, a page is made only about twice as tall as the list, not as
    // tall as the mail: the engine keeps a bitmap as large as the page, a long newsletter
    // would hold tens of megabytes for what nobody sees, and a page taller than a picture
    // may be is cut off. The card keeps the mail's whole height, however tall, so the list
    // scrolls through all of it by wheel and keys; the page sits over the part in sight
    // and its document is scrolled to match. The page is placed where its document is
    // scrolled to, not where it was asked to scroll, so the picture never jumps while the
    // engine catches up.
    property Item scroller: null
    readonly property bool sliced: root.scroller !== null
    readonly property real sliceHeight: root.sliced ? Math.min(root.mailHeight, Math.ceil(root.scroller.height * 2))
                                                    : root.mailHeight
    // The card's top within the list's content, summed over the items between so that a
    // card above growing moves it too.
    readonly property real offsetInList: {
        if (!root.scroller) return 0;
        let y = 0;
        for (let item = root; item && item !== root.scroller.contentItem; item = item.parent) y += item.y;
        return y;
    }
    readonly property real topInView: root.scroller ? root.offsetInList + root.scroller.contentItem.y : 0
    // Where the document on screen was last asked to scroll to, in the view's pixels.
    property real sliceTop: 0

    function findScroller() {
        let item = root.parent;
        while (item && item.contentY === undefined) item = item.parent;
        root.scroller = item || null;
    }
    function placeSlice() {
        if (!root.sliced || !root.page) return;
        const visibleTop = Math.max(0, -root.topInView);
        const visibleBottom = Math.min(root.mailHeight, root.scroller.height - root.topInView);
        const highest = Math.max(0, root.mailHeight - root.sliceHeight);
        const wanted = Math.round(Math.max(0, Math.min(highest, (visibleTop + visibleBottom - root.sliceHeight) / 2)));
        // Centred on what is in sight; moved once the sight has drifted a quarter screen.
        const drift = Math.abs(wanted - root.sliceTop);
        if (drift >= root.scroller.height / 4 || (drift > 0 && (wanted === 0 || wanted === highest)))
            root.scrollDocument(wanted);
    }
    function scrollDocument(top) {
        root.sliceTop = top;
        scrollPage(root.page, top);
    }
    // Where mail scrolled sideways is, it stays.
    function scrollPage(page, top) {
        page.runJavaScript("window.scrollTo(window.scrollX, " + (top / page.zoomFactor) + ");", WebEngineScript.ApplicationWorld);
    }
    function scrollSideways(left) {
        root.page.runJavaScript("window.scrollTo(" + Math.max(0, left) + ", window.scrollY);", WebEngineScript.ApplicationWorld);
    }
    onTopInViewChanged: placeSlice()
    onSliceHeightChanged: placeSlice()
    onHeightChanged: placeSlice()
    onParentChanged: findScroller()

    function update() {
        if (root.html === root.loaded && root.allowsRemoteImages === root.loadedImages && root.dark === root.loadedDark)
            return;
        root.loaded = root.html;
        root.loadedImages = root.allowsRemoteImages;
        root.loadedDark = root.dark;
        const url = MessageWeb.documentURL(root.html, root.allowsRemoteImages, root.dark);
        if (root.page.done) {
            // Behind the page on screen; a document still loading there gives way to this one.
            if (root.incoming) discard(root.incoming);
            root.incoming = makePage(url);
            return;
        }
        MessageWeb.releaseDocument(root.published);
        root.published = url;
        root.page.document = url;
        root.page.url = url;
    }
    function makePage(url) {
        const page = pageComponent.createObject(root, { document: url });
        page.url = url;
        return page;
    }
    // A page that goes stops first: a navigation still under way would call back into a
    // page the engine no longer knows once it is deleted.
    function discard(page) {
        page.stop();
        MessageWeb.releaseDocument(page.document);
        page.destroy();
    }
    // The page behind takes the place of the one on screen once it has loaded its document,
    // knows its height, is scrolled to where the one on screen is and has what the user
    // selected there selected too.
    function takeIncomingWhenReady() {
        const next = root.incoming;
        if (!next || !next.done || (next.measured < 0 && !next.failed)) return;
        const top = root.sliced ? Math.max(0, Math.min(root.sliceTop, next.measured - root.sliceHeight)) : 0;
        if (top > 1 && !next.scrolled) {
            if (!next.scrollAsked) {
                next.scrollAsked = true;
                scrollPage(next, top);
            }
            return;
        }
        if (!next.selectionCarried) {
            if (!next.selectionAsked) {
                next.selectionAsked = true;
                carrySelection(root.page, next);
            }
            return;
        }
        const old = root.page;
        const focused = old.activeFocus;
        root.incoming = null;
        root.page = next;
        // The keys the page on screen held go on to the one that takes its place.
        if (focused) next.forceActiveFocus();
        root.sliceTop = next.scrolled ? top : 0;
        MessageWeb.releaseDocument(root.published);
        root.published = next.document;
        root.shown = next.document;
        old.stop();
        old.destroy();
        if (next.measured >= 0) takeHeight(next, next.measured);
        if (!root.ready) root.readyReported();
        root.placeSlice();
    }
    // The selection of the page on screen, selected in the page behind before it takes its
    // place: the old page goes, and with it what it highlighted.
    function carrySelection(from, to) {
        const carried = () => {
            if (root.incoming !== to) return;
            to.selectionCarried = true;
            takeIncomingWhenReady();
        };
        if (from.failed) return carried();
        from.runJavaScript(MessageWeb.selectionReader(), WebEngineScript.ApplicationWorld, (selection) => {
            if (root.incoming !== to) return;
            if (typeof selection !== "string" || selection === "") return carried();
            to.runJavaScript(MessageWeb.selectionWriter(selection), WebEngineScript.ApplicationWorld, carried);
        });
    }
    // The card takes a height the page on screen measured; past the cap, outside a list,
    // the document scrolls inside the view instead.
    function takeHeight(page, height) {
        root.measuredHeight = height;
        if (height > root.maxHeight && !root.sliced) {
            page.runJavaScript("document.documentElement.style.overflowY = 'auto';", WebEngineScript.ApplicationWorld);
            if (root.contentHeight !== root.maxHeight + root.barRoom) root.heightReported(root.maxHeight + root.barRoom);
        } else {
            root.heightReported(height + root.barRoom);
        }
    }

    // Once the values have settled: a document is loaded once, however they arrive. A child
    // timer rather than a deferred call, so nothing runs once the view is gone (a card is
    // often destroyed just after its values change).
    Timer {
        id: settle
        interval: 0
        onTriggered: root.update()
    }
    onHtmlChanged: settle.restart()
    onAllowsRemoteImagesChanged: settle.restart()
    onDarkChanged: settle.restart()
    // The hidden view that starts the engine ahead is no page the user reads.
    onReadyReported: if (root.visible) MessageWeb.mailShown(root)
    Component.onCompleted: {
        findScroller();
        root.page = pageComponent.createObject(root);
        update();
    }
    // A released card is deleted later, after its QML context is gone; its pages go now,
    // while the engine still knows them.
    Component.onDestruction: {
        if (root.incoming) MessageWeb.releaseDocument(root.incoming.document);
        MessageWeb.releaseDocument(root.published);
        MessageWeb.endViews(root);
    }

    // The rows of very long tables are measured a part at a time, each part a call of its
    // own, so that the engine draws in between; the page reports its height once done.
    function measureRows(page) {
        page.runJavaScript("window.tandorRows ? window.tandorRows.step() : 'done'", WebEngineScript.ApplicationWorld,
                           (answer) => {
            if (answer === "more" && (page === root.page || page === root.incoming)) measureRows(page);
        });
    }

    // The engine lays out and draws only what it takes its view to be: should its view ever
    // differ from the page's size (a resize it did not take), the rest of the page would
    // stay blank however long it waits. The page then takes its size once more, a pixel
    // taller and back, which hands the engine its size afresh. A report may leave the engine
    // before a resize reaches it, so a view that differs is asked about again two frames
    // later, once the engine has drawn with all it was given, and only that answer counts
    // (one question at a time). Once for each view at each size of the page, so that
    // nothing the engine says loops.
    function followPage(page, report) {
        if (report.framed) page.framesAsked = false;
        if (MessageWeb.engineFollows(report, page.width, page.height, Screen.devicePixelRatio)) return;
        if (!report.framed) {
            if (!page.framesAsked) {
                page.framesAsked = true;
                page.runJavaScript("if (window.tandorReportFramed) window.tandorReportFramed();", WebEngineScript.ApplicationWorld);
            }
            return;
        }
        const size = [page.width, page.height, report.vw, report.ih, report.dpr].join(" ");
        if (page.resizedFor === size) return;
        page.resizedFor = size;
        page.height = page.height + 1;
        page.height = Qt.binding(() => root.sliceHeight);
    }

    function sizeReport(page, report) {
        if (report.h === undefined) return;
        followPage(page, report);
        // Asked for the engine's view only: the rows of long tables may still be measured.
        if (report.framed) return;
        page.contentWide = report.cw;
        page.viewWide = report.vw;
        const onScreen = page === root.page;
        // A page behind measures from nothing: every usable report gives its height.
        const step = MessageWeb.fit(report, page.width, page.zoomFactor, page.fittedWidth,
                                    onScreen ? root.contentHeight - root.barRoom : -1, onScreen ? root.ready : false);
        page.fittedWidth = step.fittedWidth;
        if (step.zoom !== undefined) {
            page.zoomFactor = step.zoom;
            return;
        }
        if (!onScreen) {
            if (step.height !== undefined && page === root.incoming) {
                page.measured = step.height;
                takeIncomingWhenReady();
            }
            return;
        }
        if (step.height !== undefined) takeHeight(page, step.height);
        if (step.ready && !root.ready) root.readyReported();
    }
    function pageLoaded(page, info) {
        if (info.status !== WebEngineView.LoadSucceededStatus && info.status !== WebEngineView.LoadFailedStatus) return;
        if (String(page.document) === "") return;
        // The engine goes to its own blank pages without asking whether it may (for what
        // the guard script cannot stop): a page found anywhere but at its document is taken
        // back there, a few times at most, so that nothing can keep it loading.
        if (String(page.url) !== String(page.document)) {
            if (page.returns < 3) {
                ++page.returns;
                page.url = page.document;
            }
            return;
        }
        if (String(info.url) !== String(page.document)) return;  // a navigation turned down
        if (info.status === WebEngineView.LoadSucceededStatus) measureRows(page);
        page.done = true;
        page.failed = info.status === WebEngineView.LoadFailedStatus;
        if (page === root.incoming) {
            takeIncomingWhenReady();
        } else if (page === root.page) {
            if (!root.ready) root.readyReported();
            root.shown = page.document;
            // A new document starts at its top.
            root.sliceTop = 0;
            root.placeSlice();
        }
    }

    Component {
        id: pageComponent
        WebEngineView {
            id: web
            // The document this page shows, once it has finished loading it, whether that
            // failed, and how often it was taken back to it.
            property url document
            property bool done: false
            property bool failed: false
            property int returns: 0
            property real fittedWidth: 0
            // The document's width and the view's, in its own pixels, as last reported.
            property real contentWide: 0
            property real viewWide: 0
            // The page's focus is on one of its own fields, at any depth of its frames, as
            // the page reports it (the window's key router reads it): Escape leaves the field,
            // and a key the page hands back stays unused.
            property bool fieldFocused: false
            // A press of the mouse in the page whose outcome the page has not reported yet
            // (the window's key router marks it): it may have put the focus in a field, so
            // until the page says, the keys held with Ctrl go to the page. Only the page's
            // report ends it.
            property bool fieldPending: false
            // A page behind: its height once measured, and its scroll to the place on screen.
            property real measured: -1
            property bool scrollAsked: false
            property bool scrolled: false
            // And the selection of the page on screen, asked for and made here.
            property bool selectionAsked: false
            property bool selectionCarried: false
            // The page's size and the engine's view when the page last handed the engine its
            // size afresh.
            property string resizedFor
            // Whether the engine was asked for its view two frames on and has not answered.
            property bool framesAsked: false
            // Asks the page for its sizes now, whatever its observers saw.
            function askSizes() {
                if (web.done) web.runJavaScript("if (window.tandorReport) window.tandorReport();", WebEngineScript.ApplicationWorld);
            }
            readonly property bool onScreen: web === root.page
            enabled: web.onScreen

            width: root.width
            height: root.sliceHeight
            // The document's scroll as last drawn, in the view's pixels.
            y: root.sliced ? Math.max(0, Math.min(root.mailHeight - height, web.scrollPosition.y)) : 0
            // A page behind is laid out and drawn like the one on screen, but not shown.
            opacity: web.onScreen ? 1 : 0
            z: web.onScreen ? 0 : -1
            profile: MessageWeb.profile
            backgroundColor: "transparent"
            settings.javascriptEnabled: false
            settings.javascriptCanOpenWindows: false
            settings.javascriptCanAccessClipboard: false
            settings.localStorageEnabled: false
            settings.pluginsEnabled: false
            settings.localContentCanAccessRemoteUrls: false
            settings.localContentCanAccessFileUrls: false
            settings.errorPageEnabled: false
            settings.navigateOnDropEnabled: false
            settings.showScrollBars: false
            settings.autoLoadIconsForPage: false
            // No guessing ahead: looking up the names a mail links to would tell their name
            // servers that it was opened.
            settings.dnsPrefetchEnabled: false

            Component.onCompleted: {
                const guard = WebEngine.script();
                guard.name = "tandor-guard";
                guard.sourceCode = MessageWeb.guardScript;
                guard.injectionPoint = WebEngineScript.DocumentCreation;
                guard.worldId = WebEngineScript.ApplicationWorld;
                guard.runsOnSubFrames = true;
                const size = WebEngine.script();
                size.name = "tandor-size";
                size.sourceCode = MessageWeb.rowsScript + "\n" + MessageWeb.sizeScript;
                size.injectionPoint = WebEngineScript.DocumentReady;
                size.worldId = WebEngineScript.ApplicationWorld;
                size.runsOnSubFrames = false;
                const field = WebEngine.script();
                field.name = "tandor-field";
                field.sourceCode = MessageWeb.fieldScript;
                field.injectionPoint = WebEngineScript.DocumentCreation;
                field.worldId = WebEngineScript.ApplicationWorld;
                // In every frame: a click in a frame is heard only there.
                field.runsOnSubFrames = true;
                userScripts.insert([guard, size, field]);
            }

            onJavaScriptConsoleMessage: (level, message, lineNumber, sourceID) => {
                const field = MessageWeb.parseFieldReport(message);
                if (field >= 0) {
                    web.fieldFocused = field === 1;
                    web.fieldPending = false;
                }
                else root.sizeReport(web, MessageWeb.parseSizeReport(message));
            }
            onLoadingChanged: (info) => root.pageLoaded(web, info)
            // The size of what the engine laid out and drew, as it tells the view: whenever
            // it changes the document is measured again, so that the height taken is always
            // that of the last layout at the view's final width and zoom, also where the
            // page's own observers saw no size of theirs change (a new zoom with a new width
            // that lays the document out as wide as before in its own pixels).
            onContentsSizeChanged: web.askSizes()
            // And whenever the page is resized: the engine's answer says whether it took the
            // new size, also where it would say nothing of its own.
            onWidthChanged: web.askSizes()
            onHeightChanged: web.askSizes()
            onScrollPositionChanged: {
                if (web.scrollAsked && !web.onScreen) {
                    web.scrolled = true;
                    root.takeIncomingWhenReady();
                }
            }
            onZoomFactorChanged: if (web.onScreen && root.sliceTop > 0) root.scrollDocument(root.sliceTop)

            // A link the user activates opens outside; no other navigation than the
            // document's own load happens here.
            onNavigationRequested: (request) => {
                if (request.navigationType === WebEngineNavigationRequest.LinkClickedNavigation) {
                    MessageWeb.openLink(request.url);
                    request.reject();
                    return;
                }
                if (request.isMainFrame && String(request.url) === String(web.document)) request.accept();
                else request.reject();
            }
            onNewWindowRequested: (request) => {
                if (request.userInitiated) MessageWeb.openLink(request.requestedUrl);
            }
            onContextMenuRequested: (request) => { request.accepted = true; }
        }
    }

    // Vertical wheel turns scroll the conversation around the card; sideways ones go on
    // to the view, which scrolls wide mail, and so do turns with Shift held over wide mail.
    MouseArea {
        anchors.fill: parent
        z: 1
        acceptedButtons: Qt.NoButton
        onWheel: (wheel) => {
            if (root.capped || Math.abs(wheel.angleDelta.x) > Math.abs(wheel.angleDelta.y)) {
                wheel.accepted = false;
                return;
            }
            if ((wheel.modifiers & Qt.ShiftModifier) && root.wide) {
                const step = wheel.pixelDelta.y !== 0 ? wheel.pixelDelta.y : wheel.angleDelta.y / 120 * 60;
                root.scrollSideways(root.page.scrollPosition.x / root.page.zoomFactor - step / root.page.zoomFactor);
                wheel.accepted = true;
                return;
            }
            const flick = root.scroller;
            if (flick) {
                const step = wheel.pixelDelta.y !== 0 ? wheel.pixelDelta.y : wheel.angleDelta.y / 120 * 60;
                const top = flick.originY !== undefined ? flick.originY : 0;
                const bottom = top + Math.max(0, flick.contentHeight - flick.height);
                flick.contentY = Math.max(top, Math.min(bottom, flick.contentY - step));
                // A turn of the wheel lets go of the end that End held the conversation at.
                if (flick.holdsEnd) flick.holdsEnd = false;
            }
            wheel.accepted = true;
        }
    }

    ScrollBar {
        id: sideways
        objectName: "wideMailBar"
        z: 2
        visible: root.wide && root.ready
        orientation: Qt.Horizontal
        policy: ScrollBar.AlwaysOn
        width: root.width
        // At the bottom of the part of the view in sight, or of the view: below the mail's
        // last line, in its own room, once the end of the mail is in sight.
        y: {
            const bottom = root.scroller ? Math.min(root.height, root.scroller.height - root.topInView) : root.height;
            return Math.max(0, bottom - height);
        }
        size: root.wide ? root.page.viewWide / root.page.contentWide : 1
        position: root.wide ? root.page.scrollPosition.x / root.page.zoomFactor / root.page.contentWide : 0
        onPositionChanged: if (sideways.pressed) root.scrollSideways(sideways.position * root.page.contentWide)
        // Always drawn over the mail, its track the width of the mail: the part shown is the thumb.
        padding: 3
        background: Rectangle {
            implicitHeight: 12
            radius: 6
            color: Theme.panelColor
            border.color: Theme.withAlpha(Theme.primary, 0.18)
        }
        contentItem: Rectangle {
            implicitHeight: 6
            radius: 3
            color: Theme.withAlpha(Theme.primary, sideways.pressed ? 0.55 : 0.35)
        }
    }
}
