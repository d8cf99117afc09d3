#pragma once
// Posting from worker threads to an object on the GUI thread that may go away first: the
// owner cuts the line in its destructor, after which posts are dropped. A posted call
// receives the target.
#include <QMetaObject>
#include <QObject>
#include <mutex>
#include <utility>

namespace nimbra::app {

template <typename Target>
class GuiLine {
public:
    explicit GuiLine(Target* target) : target_(target) {}
    void cut() {
        std::lock_guard lock(mutex_);
        target_ = nullptr;
    }
    template <typename F>
    void post(F call) {
        std::lock_guard lock(mutex_);
        if (!target_) return;
        QMetaObject::invokeMethod(
            target_, [target = target_, call = std::move(call)]() mutable { call(target); }, Qt::QueuedConnection);
    }

private:
    std::mutex mutex_;
    Target* target_;
};

}  // namespace nimbra::app
