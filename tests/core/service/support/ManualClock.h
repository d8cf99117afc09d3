#pragma once
// A clock that stands still until the test moves it. Sleepers wake when the time they
// wait for has been reached or their stop token fires, so hour-long waits take no time.
#include <condition_variable>
#include <mutex>
#include <stop_token>

#include "platform/Clock.h"

namespace nimbra::testing {

class ManualClock : public Clock {
public:
    explicit ManualClock(double now) : now_(now) {}

    Date now() const override {
        std::lock_guard lock(mutex_);
        return Date{now_};
    }

    bool sleep(double seconds, std::stop_token stop) override {
        std::unique_lock lock(mutex_);
        const double until = now_ + seconds;
        ++sleepers_;
        changed_.notify_all();
        const bool reached = changed_.wait(lock, stop, [&] { return now_ >= until; });
        --sleepers_;
        return reached;
    }

    void advance(double seconds) {
        std::lock_guard lock(mutex_);
        now_ += seconds;
        changed_.notify_all();
    }

    // Sleepers parked right now (a test can wait until a task has gone to sleep).
    int sleepers() const {
        std::lock_guard lock(mutex_);
        return sleepers_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable_any changed_;
    double now_;
    int sleepers_ = 0;
};

}  // namespace nimbra::testing
