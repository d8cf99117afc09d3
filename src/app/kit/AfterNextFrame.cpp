#include "kit/AfterNextFrame.h"

#include <QQuickWindow>

namespace nimbra::app {

AfterNextFrame::AfterNextFrame(std::chrono::milliseconds limit, QObject* parent) : QObject(parent) {
    limit_.setSingleShot(true);
    limit_.setInterval(limit);
    connect(&limit_, &QTimer::timeout, this, &AfterNextFrame::runWaiting);
}

void AfterNextFrame::setWindow(QQuickWindow* window) {
    disconnect(frame_);
    window_ = window;
    if (!waiting_.empty()) awaitFrame();
}

void AfterNextFrame::run(std::function<void()> work) {
    waiting_.push_back(std::move(work));
    if (!limit_.isActive()) limit_.start();
    awaitFrame();
}

void AfterNextFrame::awaitFrame() {
    if (!window_ || frame_) return;
    // Queued: the work runs after the frame has been handed over, not inside its drawing.
    frame_ = connect(window_, &QQuickWindow::frameSwapped, this, &AfterNextFrame::runWaiting, Qt::QueuedConnection);
    window_->update();
}

void AfterNextFrame::runWaiting() {
    disconnect(frame_);
    limit_.stop();
    // Work may ask for more work; that waits for the frame after.
    for (auto& work : std::exchange(waiting_, {})) work();
    emit ran();
}

}  // namespace nimbra::app
