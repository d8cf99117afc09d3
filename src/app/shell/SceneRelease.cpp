/*
 * Calls the release function when the model reports that the reader has closed, and ignores the
 * same signal when it opens.
 */
#include "shell/SceneRelease.h"

#include <QPointer>
#include <QQuickWindow>

#include "model/AppModel.h"

namespace nimbra::app {

SceneRelease::SceneRelease(const AppModel& model, QQuickWindow& window, Release release, QObject* parent)
    : QObject(parent) {
    // The guarded pointer turns the release into a no-op once the window is gone.
    if (!release) release = [window = QPointer<QQuickWindow>(&window)] {
        if (window) window->releaseResources();
    };
    connect(&model, &AppModel::detailOpenChanged, this, [&model, release = std::move(release)] {
        if (!model.detailOpen()) release();
    });
}

}  // namespace nimbra::app
