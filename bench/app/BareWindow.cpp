#include "BareWindow.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QUrl>
#include <cstdio>

#include "AppStart.h"
#include "BenchMailbox.h"
#include "Idle.h"
#include "MemoryReport.h"

namespace nimbra::bench {

namespace {

// The app's window size, its reader's width, and the web engine set as the app sets it:
// one renderer, page scripts off, nothing kept on disk.
constexpr const char* bareWindow = R"(
import QtQuick
import QtQuick.Window
import QtWebEngine

Window {
    width: 1360
    height: 840
    visible: true
    WebEngineView {
        objectName: "view"
        anchors.right: parent.right
        width: 760
        height: parent.height
        settings.javascriptEnabled: false
        profile: WebEngineProfile { offTheRecord: true }
    }
}
)";

// Shows the document and turns the event loop until it has loaded, a minute at most.
bool show(QObject& view, const std::string& html) {
    QMetaObject::invokeMethod(&view, "loadHtml", Q_ARG(QString, QString::fromStdString(html)), Q_ARG(QUrl, QUrl()));
    QElapsedTimer clock;
    clock.start();
    bool started = false;
    while (clock.elapsed() < 60'000) {
        idle(0.01);
        const bool loading = view.property("loading").toBool();
        started = started || loading;
        if (started && !loading) return true;
    }
    return false;
}

}  // namespace

int runBareWindow(int argc, char** argv) {
    const AppStart start(argc, argv);
    QQmlApplicationEngine engine;
    engine.loadData(bareWindow);
    if (engine.rootObjects().isEmpty()) return 1;
    QObject* view = engine.rootObjects().first()->findChild<QObject*>(QStringLiteral("view"));
    if (!view) return 1;
    for (int n = 1; n <= 20; ++n) {
        if (!show(*view, benchNewsletter(static_cast<std::size_t>(n)))) {
            std::fprintf(stderr, "newsletter %d did not load within a minute\n", n);
            return 2;
        }
        if (n == 1 || n == 20) {
            idle(5);  // as the app's figures are taken after 5 s with nothing to do
            reportMemory(n == 1 ? "bareOne" : "bare20", n == 1 ? "bareHelpersOne" : "bareHelpers20");
        }
    }
    return 0;
}

}  // namespace nimbra::bench
