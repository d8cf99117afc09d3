#pragma once
// The entry point of a window test that shows mail pages: headless unless a display is
// asked for, the web engine's sandbox off (tests may run as root), and software drawing
// where there is no GL. The program is guarded first (GuardedTestMain.h).
#include <QGuiApplication>
#include <QTest>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

namespace nimbra::app::testing {

template <class Test>
int runHeadlessWebTest(int argc, char** argv) {
    guardQtTestProgram(argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")) qputenv("QT_QUICK_BACKEND", "software");
    QtWebEngineQuick::initialize();
    QGuiApplication app(argc, argv);
    Test test;
    return QTest::qExec(&test, argc, argv);
}

}  // namespace nimbra::app::testing
