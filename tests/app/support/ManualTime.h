#pragma once
// One clock that moves only when the test says so: the timers of whatever uses it fire as
// `advance` passes their moments, and the core's sleepers wake with it.
#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "model/AppClock.h"
#include "platform/Clock.h"

namespace nimbra::app::testing {

// The time of the app model and of the core, moved by hand.
class ManualTime final : public AppClock {
public:
    explicit ManualTime(double now) : now_(now) {}

    Date now() const override {
        std::lock_guard lock(mutex_);
        return Date{now_};
    }

    std::unique_ptr<AppTimer> after(double seconds, std::function<void()> fire) override {
        auto alive = std::make_shared<bool>(true);
        std::lock_guard lock(mutex_);
        timers_.push_back({now_ + std::max(0.0, seconds), next_++, alive, std::move(fire)});
        return std::make_unique<Handle>(alive);
    }

    // Moves the time on, firing every timer whose moment is passed, in order of moment.
    void advance(double seconds) {
        double target;
        {
            std::lock_guard lock(mutex_);
            target = now_ + seconds;
        }
        for (;;) {
            Pending due;
            {
                std::lock_guard lock(mutex_);
                std::erase_if(timers_, [](const Pending& p) { return !*p.alive; });
                auto earliest = std::min_element(timers_.begin(), timers_.end(), [](const Pending& a, const Pending& b) {
                    return a.at != b.at ? a.at < b.at : a.order < b.order;
                });
                if (earliest == timers_.end() || earliest->at > target) break;
                due = *earliest;
                timers_.erase(earliest);
                now_ = std::max(now_, due.at);
                changed_.notify_all();
            }
            if (*due.alive) due.fire();
        }
        std::lock_guard lock(mutex_);
        now_ = target;
        changed_.notify_all();
    }

    // The number of live timers that have not fired.
    std::size_t pendingTimers() const {
        std::lock_guard lock(mutex_);
        return std::count_if(timers_.begin(), timers_.end(), [](const Pending& p) { return *p.alive; });
    }

    // The core's view of the same time; its sleepers wake when the test moves the time on.
    std::shared_ptr<Clock> coreClock() { return std::make_shared<Core>(*this); }

private:
    struct Pending {
        double at = 0;
        std::uint64_t order = 0;
        std::shared_ptr<bool> alive;
        std::function<void()> fire;
    };
    struct Handle final : AppTimer {
        explicit Handle(std::shared_ptr<bool> alive) : alive(std::move(alive)) {}
        ~Handle() override { *alive = false; }
        std::shared_ptr<bool> alive;
    };
    struct Core final : Clock {
        explicit Core(ManualTime& time) : time(time) {}
        Date now() const override { return time.now(); }
        bool sleep(double seconds, std::stop_token stop) override {
            std::unique_lock lock(time.mutex_);
            const double until = time.now_ + seconds;
            return time.changed_.wait(lock, stop, [&] { return time.now_ >= until; });
        }
        ManualTime& time;
    };

    mutable std::mutex mutex_;
    std::condition_variable_any changed_;
    double now_;
    std::uint64_t next_ = 0;
    std::vector<Pending> timers_;
};

}  // namespace nimbra::app::testing
