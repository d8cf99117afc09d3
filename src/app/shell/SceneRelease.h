#pragma once
// Gives back the window's cached drawing resources when the reader closes. The scene
// graph keeps its vertex and index buffers at the largest size a frame has needed and
// pools them for reuse: after a long message (thousands of lines of glyphs) or a long
// scroll, tens of megabytes would stay with the process, and with a software OpenGL the
// driver keeps a copy of each buffer besides. The list alone needs a fraction of that.
#include <QObject>
#include <functional>

class QQuickWindow;

namespace nimbra::app {

class AppModel;

class SceneRelease final : public QObject {
public:
    using Release = std::function<void()>;

    // Runs `release` each time the reader closes (the window's releaseResources when
    // empty); nothing runs while reading or in between.
    SceneRelease(const AppModel& model, QQuickWindow& window, Release release = {}, QObject* parent = nullptr);
};

}  // namespace nimbra::app
