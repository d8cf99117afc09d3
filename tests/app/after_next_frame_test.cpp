// Work that waits for the window runs once the window has drawn a frame, and no later than
// its limit when the window draws nothing.
#include <QGuiApplication>
#include <QQuickWindow>
#include <QtTest>
#include <chrono>

#include "kit/AfterNextFrame.h"
#include "support/QuickItems.h"

using nimbra::testing::qtHangGuardMs;
using namespace nimbra::app;
using namespace nimbra::app::testing;
using namespace std::chrono_literals;

class AfterNextFrameTest : public QObject {
    Q_OBJECT

private slots:
    void runsOnceTheWindowHasDrawnAFrame_data() {
        QTest::addColumn<bool>("windowKnownFirst");
        QTest::newRow("window set before the work") << true;
        QTest::newRow("work asked before the window is known") << false;
    }
    void runsOnceTheWindowHasDrawnAFrame() {
        QFETCH(bool, windowKnownFirst);
        QQuickWindow window;
        window.resize(200, 100);
        FrameCount count(window);
        AfterNextFrame after(10min);  // never reached here: only the frame runs the work
        int ranSignals = 0;
        connect(&after, &AfterNextFrame::ran, this, [&] { ++ranSignals; });
        std::optional<int> framesWhenRun;
        if (windowKnownFirst) after.setWindow(&window);
        after.run([&] { framesWhenRun = count.frames(); });
        QCoreApplication::processEvents();
        QVERIFY(!framesWhenRun);

        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window, nimbra::testing::qtHangGuardMs));
        if (!windowKnownFirst) {
            QCoreApplication::processEvents();
            QVERIFY(!framesWhenRun);  // nobody said which window to wait for
            after.setWindow(&window);
        }
        QTRY_VERIFY_WITH_TIMEOUT(framesWhenRun.has_value(), qtHangGuardMs);
        QVERIFY(*framesWhenRun >= 1);
        QCOMPARE(ranSignals, 1);
    }

    // A window that is never shown draws nothing: the work runs at the limit all the same.
    void aWindowThatDrawsNothingHoldsTheWorkOnlyUntilTheLimit() {
        QQuickWindow window;
        FrameCount count(window);
        AfterNextFrame after(100ms);
        after.setWindow(&window);
        bool ran = false;
        after.run([&] { ran = true; });
        QTRY_VERIFY_WITH_TIMEOUT(ran, qtHangGuardMs);
        QCOMPARE(count.frames(), 0);
    }
};

int main(int argc, char** argv) {
    nimbra::app::testing::guardQtTestProgram(argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")) qputenv("QT_QUICK_BACKEND", "software");  // no GL headless
    QGuiApplication app(argc, argv);
    AfterNextFrameTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "after_next_frame_test.moc"
