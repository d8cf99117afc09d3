#include "model/AppClock.h"

#include <QTimer>
#include <algorithm>
#include <cmath>
#include <set>

namespace nimbra::app {

namespace {

// A one-shot QTimer toward a wall-clock moment. The QTimer is deleted later, never under
// its own timeout: the callback may well replace (and so destroy) the AppTimer that owns it.
class WallTimer final : public AppTimer {
public:
    using Registry = std::set<WallTimer*>;

    WallTimer(std::shared_ptr<Registry> registry, Date due, std::function<void()> fire)
        : registry_(std::move(registry)), due_(due), timer_(new QTimer()), state_(std::make_shared<State>()) {
        timer_->setSingleShot(true);
        timer_->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer_, &QTimer::timeout, timer_, [state = state_, fire = std::move(fire)] {
            if (!state->alive || state->fired) return;
            state->fired = true;
            fire();
        });
        registry_->insert(this);
    }
    ~WallTimer() override {
        registry_->erase(this);
        state_->alive = false;
        timer_->stop();
        timer_->deleteLater();
    }

    // Starts (again) the wait until the due moment, as seen at `now`; a timer that has
    // fired stays done.
    void arm(Date now) {
        if (state_->fired) return;
        const double ms = std::ceil(std::max(0.0, due_.timeIntervalSince(now)) * 1000.0);
        timer_->start(static_cast<int>(std::min(ms, 2'000'000'000.0)));
    }

private:
    struct State {
        bool alive = true;
        bool fired = false;
    };
    std::shared_ptr<Registry> registry_;
    Date due_;
    QTimer* timer_;  // deleted by the event loop
    std::shared_ptr<State> state_;
};

class WallClock final : public AppClock {
public:
    explicit WallClock(std::function<Date()> now) : now_(std::move(now)) {}
    Date now() const override { return now_(); }
    std::unique_ptr<AppTimer> after(double seconds, std::function<void()> fire) override {
        const Date at = now();
        auto timer = std::make_unique<WallTimer>(timers_, at.adding(std::max(0.0, seconds)), std::move(fire));
        timer->arm(at);
        return timer;
    }
    void resynchronize() override {
        const Date at = now();
        // Arming never fires synchronously, so the set does not change meanwhile.
        for (WallTimer* timer : *timers_) timer->arm(at);
    }

private:
    std::function<Date()> now_;
    std::shared_ptr<WallTimer::Registry> timers_ = std::make_shared<WallTimer::Registry>();
};

}  // namespace

std::shared_ptr<AppClock> AppClock::system() {
    static const auto clock = std::make_shared<WallClock>([] { return Date::now(); });
    return clock;
}

std::shared_ptr<AppClock> AppClock::wall(std::function<Date()> now) { return std::make_shared<WallClock>(std::move(now)); }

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
