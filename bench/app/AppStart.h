#pragma once
// The application object, made in the order the app makes it: few heap arenas and the web
// engine's settings before any thread, the scene renderer chosen around the object.
#include <QGuiApplication>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

#include "platform/SceneRenderer.h"
#include "shell/HeapTrim.h"
#include "shell/WebEngineStart.h"

namespace nimbra::bench {

class AppStart {
public:
    AppStart(int& argc, char** argv) : application_(argc, argv) {
        earlyRenderer_.applicationMade();
        app::chooseSceneRenderer();
    }

private:
    struct BeforeAnyThread {
        BeforeAnyThread() {
            app::keepFewHeapArenas();
            app::configureWebEngine();
            QtWebEngineQuick::initialize();
        }
    } before_;
    app::EarlySceneRenderer earlyRenderer_;
    QGuiApplication application_;
};

}  // namespace nimbra::bench
