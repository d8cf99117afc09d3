// The windows are drawn by Qt Quick's software renderer where OpenGL would only be a
// rasteriser on the processor, and by OpenGL on a graphics driver; a renderer the user
// chose stays.
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QtTest>

#include "platform/SceneRenderer.h"

using namespace nimbra::app;

// Checks a text classifier of OpenGL renderer names and the start-up choice that depends on it.
// The first test feeds fixed names to isSoftwareRasteriser, so it needs no display. The other two
// call chooseSceneRenderer and read the result from QQuickWindow's scene graph backend, a setting
// shared by the whole process. Qt Test runs the slots in the order they are declared, so the test
// that may switch the backend comes last.
class SceneRendererTest : public QObject {
    Q_OBJECT

private slots:
    void tellsRasterisersFromGraphicsDrivers_data() {
        QTest::addColumn<QByteArray>("renderer");
        QTest::addColumn<bool>("software");
        QTest::newRow("llvmpipe") << QByteArray("llvmpipe (LLVM 15.0.6, 256 bits)") << true;
        QTest::newRow("softpipe") << QByteArray("softpipe") << true;
        QTest::newRow("classic swrast") << QByteArray("Software Rasterizer") << true;
        QTest::newRow("swrast by name") << QByteArray("swrast") << true;
        QTest::newRow("SWR") << QByteArray("SWR (LLVM 12.0.0, 256 bits)") << true;
        QTest::newRow("padded") << QByteArray("  llvmpipe (LLVM 11.0.1, 128 bits)\n") << true;
        QTest::newRow("Intel") << QByteArray("Mesa Intel(R) UHD Graphics 620 (KBL GT2)") << false;
        // LLVM in the name is no sign of a rasteriser by itself: this driver and the VMware one
        // below mention it and must still give false.
        QTest::newRow("AMD, compiled by LLVM") << QByteArray("AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0)")
                                               << false;
        QTest::newRow("NVIDIA") << QByteArray("NVIDIA GeForce GTX 1080/PCIe/SSE2") << false;
        QTest::newRow("virtual machine GPU") << QByteArray("virgl") << false;
        QTest::newRow("VMware") << QByteArray("SVGA3D; build: RELEASE;  LLVM;") << false;
        // Begins with the letters of SWR but goes on, so matching a bare prefix would wrongly give
        // true here.
        QTest::newRow("a word that starts like one") << QByteArray("SWRX 9000") << false;
        QTest::newRow("nothing") << QByteArray() << false;
    }
    void tellsRasterisersFromGraphicsDrivers() {
        QFETCH(QByteArray, renderer);
        QFETCH(bool, software);
        QCOMPARE(isSoftwareRasteriser(renderer), software);
    }

    // Runs before anything else sets the process's graphics API.
    void leavesTheRendererTheUserChose_data() {
        QTest::addColumn<QByteArray>("variable");
        QTest::newRow("Qt Quick backend") << QByteArray("QT_QUICK_BACKEND");
        QTest::newRow("its older name") << QByteArray("QMLSCENE_DEVICE");
        QTest::newRow("graphics API") << QByteArray("QSG_RHI_BACKEND");
    }
    void leavesTheRendererTheUserChose() {
        QFETCH(QByteArray, variable);
        const QString before = QQuickWindow::sceneGraphBackend();
        qputenv(variable.constData(), "opengl");
        chooseSceneRenderer();
        // Unset before the comparison, because a failing QCOMPARE returns at once and would leave
        // the variable set for the rows and tests that follow.
        qunsetenv(variable.constData());
        QCOMPARE(QQuickWindow::sceneGraphBackend(), before);
    }

    void drawsInSoftwareWhereOpenGLIsARasteriser() {
        QOpenGLContext context;
        QOffscreenSurface surface;
        surface.create();
        if (!context.create() || !context.makeCurrent(&surface)) QSKIP("no OpenGL without a display");
        // glGetString needs the context current, and the QByteArray keeps its own copy of the text
        // for use after doneCurrent.
        const QByteArray renderer = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
        context.doneCurrent();
        chooseSceneRenderer();
        // Compares two booleans, so it checks both directions: a rasteriser must give the software
        // backend, and a graphics driver must not.
        QCOMPARE(QQuickWindow::sceneGraphBackend() == QStringLiteral("software"), isSoftwareRasteriser(renderer));
        if (!isSoftwareRasteriser(renderer)) return;
        // A window made now draws with it.
        QQuickWindow window;
        window.resize(40, 40);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window, nimbra::testing::qtHangGuardMs));
        QTRY_VERIFY(window.rendererInterface() != nullptr);
        // The backend name above is only the request; this asks the live window what it really
        // draws with.
        QCOMPARE(window.rendererInterface()->graphicsApi(), QSGRendererInterface::Software);
    }
};

QTEST_MAIN(SceneRendererTest)
#include "scene_renderer_test.moc"
