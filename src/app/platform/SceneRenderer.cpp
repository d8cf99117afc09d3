#include "platform/SceneRenderer.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QtGlobal>
#include <array>

namespace nimbra::app {

namespace {

// Where the user chose the renderer.
bool rendererChosenByUser() {
    for (const char* chosen : {"QT_QUICK_BACKEND", "QMLSCENE_DEVICE", "QSG_RHI_BACKEND"})
        if (qEnvironmentVariableIsSet(chosen)) return true;
    return false;
}

// The X windows' OpenGL integration, read once as the application object is made.
constexpr const char* glIntegration = "QT_XCB_GL_INTEGRATION";

// What draws through a context made the way the windows' contexts are made; empty when
// no context can be made.
QByteArray openGLRenderer() {
    QOpenGLContext context;
    if (!context.create()) return {};
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface)) return {};
    QByteArray renderer;
    if (const auto* text = context.functions()->glGetString(GL_RENDERER)) renderer = reinterpret_cast<const char*>(text);
    context.doneCurrent();
    return renderer;
}

}  // namespace

bool isSoftwareRasteriser(QByteArrayView glRenderer) {
    // Mesa's rasterisers on the processor: llvmpipe and softpipe (Gallium), swrast (the
    // classic one, "Software Rasterizer") and SWR.
    static constexpr std::array<QByteArrayView, 5> names{"llvmpipe", "softpipe", "Software Rasterizer", "swrast",
                                                         "SWR"};
    const QByteArray renderer = glRenderer.toByteArray().trimmed();
    for (const QByteArrayView name : names)
        if (renderer.startsWith(name) && (renderer.size() == name.size() || !QChar::isLetterOrNumber(uchar(renderer[name.size()]))))
            return true;
    return false;
}

bool hasGraphicsDevice(const std::filesystem::path& devices) {
    std::error_code error;
    if (std::filesystem::exists(devices / "nvidiactl", error)) return true;
    for (const auto& entry : std::filesystem::directory_iterator(devices / "dri", error)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("card") || name.starts_with("renderD")) return true;
    }
    return false;
}

EarlySceneRenderer::EarlySceneRenderer(const std::filesystem::path& devices) {
    if (rendererChosenByUser() || hasGraphicsDevice(devices)) return;
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    choseSoftware_ = true;
    if (qEnvironmentVariableIsSet(glIntegration)) return;
    qputenv(glIntegration, "none");
    hidOpenGL_ = true;
}

EarlySceneRenderer::~EarlySceneRenderer() { applicationMade(); }

void EarlySceneRenderer::applicationMade() {
    // Programs the app starts (a browser for a link) find OpenGL as the user left it.
    if (hidOpenGL_) qunsetenv(glIntegration);
    hidOpenGL_ = false;
}

void chooseSceneRenderer() {
    if (rendererChosenByUser() || QQuickWindow::sceneGraphBackend() == QStringLiteral("software")) return;
    if (isSoftwareRasteriser(openGLRenderer())) QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

}  // namespace nimbra::app
