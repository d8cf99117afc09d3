#include "model/AppClock.h"

#include <QTimer>
#include <algorithm>
#include <cmath>

namespace nimbra::app {

namespace {

// The QTimer is deleted later, never under its own timeout: the callback may well
// replace (and so destroy) the AppTimer that owns it.
class QtTimer final : public AppTimer {
public:
    QtTimer(double seconds, std::function<void()> fire) : timer_(new QTimer()), alive_(std::make_shared<bool>(true)) {
        timer_->setSingleShot(true);
        timer_->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer_, &QTimer::timeout, timer_, [alive = alive_, fire = std::move(fire)] {
            if (*alive) fire();
        });
        const double ms = std::ceil(std::max(0.0, seconds) * 1000.0);
        timer_->start(static_cast<int>(std::min(ms, 2'000'000'000.0)));
    }
    ~QtTimer() override {
        *alive_ = false;
        timer_->stop();
        timer_->deleteLater();
    }

private:
    QTimer* timer_;  // deleted by the event loop
    std::shared_ptr<bool> alive_;
};

class SystemClock final : public AppClock {
public:
    Date now() const override { return Date::now(); }
    std::unique_ptr<AppTimer> after(double seconds, std::function<void()> fire) override {
        return std::make_unique<QtTimer>(seconds, std::move(fire));
    }
};

}  // namespace

std::shared_ptr<AppClock> AppClock::system() {
    static const auto clock = std::make_shared<SystemClock>();
    return clock;
}

std::uint64_t TaskSlot::begin() {
    cancel();
    stop_ = std::stop_source();
    running_ = true;
    return ++generation_;
}

std::uint64_t TaskSlot::start(AppClock& clock, double seconds, std::function<void()> fire) {
    const std::uint64_t generation = begin();
    timer_ = clock.after(seconds, [this, generation, fire = std::move(fire)] {
        if (isCurrent(generation)) fire();
    });
    return generation;
}

void TaskSlot::cancel() {
    timer_.reset();
    stop_.request_stop();
    ++generation_;
    running_ = false;
}

}  // namespace nimbra::app
