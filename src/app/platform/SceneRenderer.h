#pragma once
// Which renderer draws the windows. Where OpenGL is only a rasteriser on the processor (a
// machine without a graphics driver, a virtual or remote display), Qt Quick's own software
// renderer draws the same windows for far less memory: the rasteriser's driver state, its
// compiled shaders and a second copy of every vertex buffer all stay out of the process.
// On a real graphics driver OpenGL stays, as it draws on the graphics processor.
#include <QByteArrayView>

namespace nimbra::app {

// True for the renderer string (GL_RENDERER) of an OpenGL that draws on the processor.
bool isSoftwareRasteriser(QByteArrayView glRenderer);

// After the application object is made and before the first window: chooses Qt Quick's
// software renderer when OpenGL would be a software rasteriser. A renderer the user chose
// (QT_QUICK_BACKEND and its older name, QSG_RHI_BACKEND) stays, and so does OpenGL when it cannot be asked.
void chooseSceneRenderer();

}  // namespace nimbra::app
