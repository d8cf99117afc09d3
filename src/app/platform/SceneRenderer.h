#pragma once
// Which renderer draws the windows. Where OpenGL is only a rasteriser on the processor (a
// machine without a graphics driver, a virtual or remote display), Qt Quick's own software
// renderer draws the same windows for far less memory: the rasteriser's driver state, its
// compiled shaders and a second copy of every vertex buffer all stay out of the process.
// On a real graphics driver OpenGL stays, as it draws on the graphics processor.
#include <QByteArrayView>
#include <filesystem>

namespace nimbra::app {

// True for the renderer string (GL_RENDERER) of an OpenGL that draws on the processor.
bool isSoftwareRasteriser(QByteArrayView glRenderer);

// True when `devices` (the system's /dev) holds a graphics device that OpenGL can draw
// on: a DRM card or render node, or NVIDIA's control device.
bool hasGraphicsDevice(const std::filesystem::path& devices = "/dev");

// Made before the application object and told when it is made. On a machine without a
// graphics device OpenGL can only be a software rasteriser, so Qt Quick's software
// renderer is chosen at once, and the windowing system offers no OpenGL while the
// application object is made: the web engine then makes no OpenGL context of its own at
// that moment, and the rasteriser with its shader compiler (over 50 MB of libraries) is
// never loaded. A renderer the user chose stays; so does an OpenGL integration the user chose.
class EarlySceneRenderer {
public:
    explicit EarlySceneRenderer(const std::filesystem::path& devices = "/dev");
    ~EarlySceneRenderer();
    EarlySceneRenderer(const EarlySceneRenderer&) = delete;
    EarlySceneRenderer& operator=(const EarlySceneRenderer&) = delete;

    // The software renderer was chosen here.
    bool choseSoftware() const { return choseSoftware_; }
    // The application object is made: OpenGL is offered again to what the app starts.
    void applicationMade();

private:
    bool choseSoftware_ = false;
    bool hidOpenGL_ = false;
};

// After the application object is made and before the first window: chooses Qt Quick's
// software renderer when OpenGL would be a software rasteriser. A renderer the user chose
// (QT_QUICK_BACKEND and its older name, QSG_RHI_BACKEND) stays, and so does OpenGL when it
// cannot be asked; a software renderer chosen before needs no asking.
void chooseSceneRenderer();

}  // namespace nimbra::app
