import QtQuick
import QtWebEngine
import Tandor

// One prepared message document in a web view. The view never scrolls vertically by
// itself: the size script reports the document's size and the view asks its card for
// that height; mail wider than the view is scaled down by page zoom. The mail's own
// scripts never run, nothing but the document (and its images, when allowed) loads,
// and links open in the desktop's browser or mail application.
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
    // What the web view was last handed: the document and how it was drawn.
    property string loaded: ""
    property bool loadedImages: false
    property bool loadedDark: false
    property real fittedWidth: 0
    // The address of the document the view holds, released when another replaces it and
    // when the view goes; `shown` once the view has loaded it.
    property url published
    property url shown
    readonly property alias view: web

    // In a list that scrolls, the web view is made only about twice as tall as the list,
    // not as tall as the mail: the engine keeps a bitmap as large as the view, a long
    // newsletter would hold tens of megabytes for what nobody sees, and a view taller than
    // a picture may be is cut off. The card keeps the mail's whole height, however tall, so
    // the list scrolls through all of it by wheel and keys; the view sits over the part in
    // sight and the document is scrolled to match. The view is placed where the document
    // shown is scrolled to, not where it was asked to scroll, so the picture never jumps
    // while the engine catches up.
    property Item scroller: null
    readonly property bool sliced: root.scroller !== null
    readonly property real sliceHeight: root.sliced ? Math.min(root.height, Math.ceil(root.scroller.height * 2))
                                                    : root.height
    // The card's top within the list's content, summed over the items between so that a
    // card above growing moves it too.
    readonly property real offsetInList: {
        if (!root.scroller) return 0;
        let y = 0;
        for (let item = root; item && item !== root.scroller.contentItem; item = item.parent) y += item.y;
        return y;
    }
    readonly property real topInView: root.scroller ? root.offsetInList + root.scroller.contentItem.y : 0
    // Where the document was last asked to scroll to, in the view's pixels.
    property real sliceTop: 0

    function findScroller() {
        let item = root.parent;
        while (item && item.contentY === undefined) item = item.parent;
        root.scroller = item || null;
    }
    function placeSlice() {
        if (!root.sliced) return;
        const visibleTop = Math.max(0, -root.topInView);
        const visibleBottom = Math.min(root.height, root.scroller.height - root.topInView);
        const highest = Math.max(0, root.height - root.sliceHeight);
        const wanted = Math.round(Math.max(0, Math.min(highest, (visibleTop + visibleBottom - root.sliceHeight) / 2)));
        // Centred on what is in sight; moved once the sight has drifted a quarter screen.
        const drift = Math.abs(wanted - root.sliceTop);
        if (drift >= root.scroller.height / 4 || (drift > 0 && (wanted === 0 || wanted === highest)))
            root.scrollDocument(wanted);
    }
    function scrollDocument(top) {
        root.sliceTop = top;
        web.runJavaScript("window.scrollTo(0, " + (top / web.zoomFactor) + ");", WebEngineScript.ApplicationWorld);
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
        MessageWeb.releaseDocument(root.published);
        root.published = url;
        web.url = url;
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
    Component.onCompleted: {
        findScroller();
        update();
    }
    // A released card's view is deleted later, after its QML context is gone; a navigation
    // still under way would then call back into a view the engine no longer knows.
    Component.onDestruction: {
        web.stop();
        MessageWeb.releaseDocument(root.published);
    }

    function sizeReport(report) {
        if (report.h === undefined) return;
        const step = MessageWeb.fit(report, web.width, web.zoomFactor, root.fittedWidth, root.contentHeight, root.ready);
        root.fittedWidth = step.fittedWidth;
        if (step.zoom !== undefined) {
            web.zoomFactor = step.zoom;
            return;
        }
        if (step.height !== undefined) {
            if (step.height > root.maxHeight && !root.sliced) {
                web.runJavaScript("document.documentElement.style.overflowY = 'auto';", WebEngineScript.ApplicationWorld);
                if (root.contentHeight !== root.maxHeight) root.heightReported(root.maxHeight);
            } else {
                root.heightReported(step.height);
            }
        }
        if (step.ready && !root.ready) root.readyReported();
    }

    WebEngineView {
        id: web
        width: parent.width
        height: root.sliceHeight
        // The document's scroll as last drawn, in the view's pixels.
        y: root.sliced ? Math.max(0, Math.min(root.height - height, web.scrollPosition.y)) : 0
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

        Component.onCompleted: {
            const script = WebEngine.script();
            script.name = "tandor-size";
            script.sourceCode = MessageWeb.sizeScript;
            script.injectionPoint = WebEngineScript.DocumentReady;
            script.worldId = WebEngineScript.ApplicationWorld;
            script.runsOnSubFrames = false;
            userScripts.insert(script);
        }

        onJavaScriptConsoleMessage: (level, message, lineNumber, sourceID) => {
            root.sizeReport(MessageWeb.parseSizeReport(message));
        }

        onLoadingChanged: (info) => {
            if (info.status === WebEngineView.LoadSucceededStatus || info.status === WebEngineView.LoadFailedStatus) {
                if (String(info.url) === String(root.published)) root.shown = root.published;
                if (!root.ready) root.readyReported();
                // A new document starts at its top.
                root.sliceTop = 0;
                root.placeSlice();
            }
        }
        onZoomFactorChanged: if (root.sliceTop > 0) root.scrollDocument(root.sliceTop)

        // A link the user activates opens outside; no other navigation than the
        // document's own load happens here.
        onNavigationRequested: (request) => {
            if (request.navigationType === WebEngineNavigationRequest.LinkClickedNavigation) {
                MessageWeb.openLink(request.url);
                request.reject();
                return;
            }
            if (request.isMainFrame && String(request.url) === String(web.url)) request.accept();
            else request.reject();
        }
        onNewWindowRequested: (request) => {
            if (request.userInitiated) MessageWeb.openLink(request.requestedUrl);
        }
        onContextMenuRequested: (request) => { request.accepted = true; }
    }

    // Vertical wheel turns scroll the conversation around the card; sideways ones go on
    // to the view, which scrolls wide mail.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.NoButton
        onWheel: (wheel) => {
            if (root.capped || Math.abs(wheel.angleDelta.x) > Math.abs(wheel.angleDelta.y)) {
                wheel.accepted = false;
                return;
            }
            const flick = root.scroller;
            if (flick) {
                const step = wheel.pixelDelta.y !== 0 ? wheel.pixelDelta.y : wheel.angleDelta.y / 120 * 60;
                const top = flick.originY !== undefined ? flick.originY : 0;
                const bottom = top + Math.max(0, flick.contentHeight - flick.height);
                flick.contentY = Math.max(top, Math.min(bottom, flick.contentY - step));
            }
            wheel.accepted = true;
        }
    }
}
