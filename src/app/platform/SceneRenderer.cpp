#include "platform/SceneRenderer.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QtGlobal>
#include <array>

namespace nimbra::app {

namespace {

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

void chooseSceneRenderer() {
    for (const char* chosen : {"QT_QUICK_BACKEND", "QMLSCENE_DEVICE", "QSG_RHI_BACKEND"})
        if (qEnvironmentVariableIsSet(chosen)) return;
    if (isSoftwareRasteriser(openGLRenderer())) QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

}  // namespace nimbra::app
