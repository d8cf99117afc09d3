// On a machine without a graphics device the windows are drawn by Qt Quick's software
// renderer from the start, and OpenGL's rasteriser is never loaded into the process, while
// a message's HTML still shows. Where there is a device, or the user chose a renderer,
// nothing is chosen ahead of the application object.
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>
#include <memory>

#include "platform/SceneRenderer.h"
#include "reader/MailHTML.h"
#include "shell/WebEngineStart.h"

Q_IMPORT_QML_PLUGIN(TandorPlugin)

using namespace nimbra::app;
using namespace nimbra::app::reader;

namespace {

// Generous: CI may run on two loaded cores. Each wait ends as soon as its condition holds.
constexpr int renderLimit = 90'000;

constexpr const char* rendererVariables[] = {"QT_QUICK_BACKEND", "QMLSCENE_DEVICE", "QSG_RHI_BACKEND"};
constexpr const char* glIntegration = "QT_XCB_GL_INTEGRATION";

const char* windowQML = R"(
import QtQuick
import Tandor
Window {
    width: 400; height: 300; visible: true
    property alias web: web
    MessageWebView {
        id: web
        width: 400
        height: 300
        onReadyReported: ready = true
    }
}
)";

// A device folder holding `entries` (a trailing slash makes a folder).
std::unique_ptr<QTemporaryDir> deviceFolder(const QStringList& entries) {
    auto folder = std::make_unique<QTemporaryDir>();
    for (const QString& entry : entries) {
        const QString path = folder->filePath(entry);
        if (entry.endsWith('/')) {
            QDir().mkpath(path);
            continue;
        }
        QDir().mkpath(QFileInfo(path).path());
        QFile(path).open(QIODevice::WriteOnly);
    }
    return folder;
}

// The libraries mapped into this process whose names hold `part`.
QStringList mappedLibraries(const QString& part) {
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly)) return {};
    QStringList out;
    for (const QByteArray& line : maps.readAll().split('\n'))
        if (line.contains(part.toUtf8()) && !out.contains(QString::fromUtf8(line.mid(line.lastIndexOf(' ') + 1))))
            out << QString::fromUtf8(line.mid(line.lastIndexOf(' ') + 1));
    return out;
}

}  // namespace

class EarlySceneRendererTest : public QObject {
    Q_OBJECT

public:
    explicit EarlySceneRendererTest(bool choseSoftware) : choseSoftware_(choseSoftware) {}

private slots:
    void tellsGraphicsDevices_data() {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<bool>("device");
        QTest::newRow("no DRM folder") << QStringList{} << false;
        QTest::newRow("empty DRM folder") << QStringList{"dri/"} << false;
        QTest::newRow("a card") << QStringList{"dri/card0"} << true;
        QTest::newRow("a render node") << QStringList{"dri/by-path/", "dri/renderD128"} << true;
        QTest::newRow("only the by-path links") << QStringList{"dri/by-path/"} << false;
        QTest::newRow("NVIDIA's driver") << QStringList{"nvidiactl", "nvidia0"} << true;
        QTest::newRow("other devices") << QStringList{"null", "tty0", "input/event0"} << false;
    }
    void tellsGraphicsDevices() {
        QFETCH(QStringList, entries);
        QFETCH(bool, device);
        const auto folder = deviceFolder(entries);
        QCOMPARE(hasGraphicsDevice(folder->path().toStdString()), device);
    }

    // main() made the application object as the app does, on a machine without a device.
    void choosesSoftwareBeforeTheApplicationObject() {
        QVERIFY(choseSoftware_);
        QCOMPARE(QQuickWindow::sceneGraphBackend(), QStringLiteral("software"));
        // Programs the app starts find OpenGL as the user left it.
        QVERIFY(!qEnvironmentVariableIsSet(glIntegration));
    }

    void showsHTMLWithoutLoadingTheRasteriser() {
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine);
        component.setData(windowQML, QUrl(QStringLiteral("qrc:/Tandor/tests/EarlyRenderer.qml")));
        std::unique_ptr<QObject> root(component.create());
        QVERIFY2(root, qPrintable(component.errorString()));
        auto* window = qobject_cast<QQuickWindow*>(root.get());
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window, nimbra::testing::qtHangGuardMs));
        auto* web = root->property("web").value<QQuickItem*>();
        QVERIFY(web);
        const char* block = R"(<div style="background:#1040c0;width:400px;height:300px"></div>)";
        web->setProperty("html", QString::fromStdString(MailHTML::document(block, false).html));
        QTRY_VERIFY_WITH_TIMEOUT(web->property("ready").toBool(), renderLimit);
        // The page is on screen in the window's own drawing.
        QTRY_VERIFY_WITH_TIMEOUT(window->grabWindow().pixelColor(200, 100) == QColor(0x10, 0x40, 0xc0), renderLimit);
        QCOMPARE(window->rendererInterface()->graphicsApi(), QSGRendererInterface::Software);
        QCOMPARE(mappedLibraries(QStringLiteral("libLLVM")), QStringList());
        QCOMPARE(mappedLibraries(QStringLiteral("_dri.so")), QStringList());
    }

    void leavesWhatTheUserChose_data() {
        QTest::addColumn<QByteArray>("variable");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QStringList>("devices");
        QTest::addColumn<bool>("software");
        QTest::newRow("Qt Quick backend") << QByteArray("QT_QUICK_BACKEND") << QByteArray("opengl") << QStringList{} << false;
        QTest::newRow("its older name") << QByteArray("QMLSCENE_DEVICE") << QByteArray("opengl") << QStringList{} << false;
        QTest::newRow("graphics API") << QByteArray("QSG_RHI_BACKEND") << QByteArray("opengl") << QStringList{} << false;
        QTest::newRow("OpenGL integration") << QByteArray(glIntegration) << QByteArray("xcb_glx") << QStringList{} << true;
        QTest::newRow("a machine with a device") << QByteArray() << QByteArray() << QStringList{"dri/renderD128"} << false;
    }
    void leavesWhatTheUserChose() {
        QFETCH(QByteArray, variable);
        QFETCH(QByteArray, value);
        QFETCH(QStringList, devices);
        QFETCH(bool, software);
        const auto folder = deviceFolder(devices);
        if (!variable.isEmpty()) qputenv(variable.constData(), value);
        {
            EarlySceneRenderer early(folder->path().toStdString());
            QCOMPARE(early.choseSoftware(), software);
            // What the user set is never changed, and nothing is hidden where nothing is chosen.
            QCOMPARE(qgetenv(glIntegration), variable == glIntegration ? value : QByteArray());
            early.applicationMade();
            QCOMPARE(qgetenv(glIntegration), variable == glIntegration ? value : QByteArray());
        }
        if (!variable.isEmpty()) qunsetenv(variable.constData());
        QVERIFY(!qEnvironmentVariableIsSet(glIntegration));
    }

private:
    bool choseSoftware_;
};

int main(int argc, char** argv) {
    nimbra::app::testing::guardQtTestProgram(argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // This test sets the renderer's environment itself.
    for (const char* variable : rendererVariables) qunsetenv(variable);
    qunsetenv(glIntegration);
    configureWebEngine();
    QtWebEngineQuick::initialize();
    // As the app starts on a machine without a graphics device.
    const auto noDevices = deviceFolder({"dri/", "null"});
    EarlySceneRenderer early(noDevices->path().toStdString());
    QGuiApplication app(argc, argv);
    early.applicationMade();
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    EarlySceneRendererTest test(early.choseSoftware());
    return QTest::qExec(&test, argc, argv);
}

#include "early_scene_renderer_test.moc"
