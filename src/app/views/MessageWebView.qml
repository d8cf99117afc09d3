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

    // Very long mail stops growing the view here and scrolls inside it instead: a
    // view of unbounded height cannot be drawn.
    property real maxHeight: 16000
    readonly property bool capped: root.contentHeight >= root.maxHeight
    // What the web view was last handed: the document and how it was drawn.
    property string loaded: ""
    property bool loadedImages: false
    property bool loadedDark: false
    property real fittedWidth: 0
    readonly property alias view: web

    function update() {
        if (root.html === root.loaded && root.allowsRemoteImages === root.loadedImages && root.dark === root.loadedDark)
            return;
        root.loaded = root.html;
        root.loadedImages = root.allowsRemoteImages;
        root.loadedDark = root.dark;
        web.url = MessageWeb.documentURL(root.html, root.allowsRemoteImages, root.dark);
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
    Component.onCompleted: update()
    // A released card's view is deleted later, after its QML context is gone; a navigation
    // still under way would then call back into a view the engine no longer knows.
    Component.onDestruction: web.stop()

    function sizeReport(report) {
        if (report.h === undefined) return;
        const step = MessageWeb.fit(report, web.width, web.zoomFactor, root.fittedWidth, root.contentHeight, root.ready);
        root.fittedWidth = step.fittedWidth;
        if (step.zoom !== undefined) {
            web.zoomFactor = step.zoom;
            return;
        }
        if (step.height !== undefined) {
            if (step.height > root.maxHeight) {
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
        anchors.fill: parent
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
            if (info.status === WebEngineView.LoadSucceededStatus || info.status === WebEngineView.LoadFailedStatus)
                if (!root.ready) root.readyReported();
        }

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
            let flick = root.parent;
            while (flick && flick.contentY === undefined) flick = flick.parent;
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
