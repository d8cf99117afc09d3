#pragma once
// Work that waits for the window: it runs once the window has drawn its next frame, so the
// frame that shows the mail is not held up by it. A window that draws nothing (not yet
// shown, minimised, never exposed by the display) does not hold the work for ever: after a
// limit it runs all the same.
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <functional>
#include <utility>
#include <vector>

class QQuickWindow;

namespace nimbra::app {

class AfterNextFrame final : public QObject {
    Q_OBJECT

public:
    explicit AfterNextFrame(std::chrono::milliseconds limit = std::chrono::seconds(2), QObject* parent = nullptr);

    // The window whose frame is awaited. Work asked for before it is set waits for it (or
    // for the limit).
    void setWindow(QQuickWindow* window);
    // Runs `work` on this object's thread after the window's next frame, or once the limit
    // has passed since the first work still waiting was asked for.
    void run(std::function<void()> work);

signals:
    // The waiting work has run.
    void ran();

private:
    void awaitFrame();
    void runWaiting();

    QPointer<QQuickWindow> window_;
    std::vector<std::function<void()>> waiting_;
    QTimer limit_;
    QMetaObject::Connection frame_;
};

}  // namespace nimbra::app
