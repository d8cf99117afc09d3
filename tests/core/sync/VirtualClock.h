#pragma once
// A clock on virtual time: sleeps end when the test advances time past their deadline (or
// when stopped). Records every sleep asked for, so tests can see which wait was chosen.
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "../../support/Eventually.h"
#include "platform/Clock.h"

namespace nimbra::testing {

class VirtualClock : public Clock {
public:
    explicit VirtualClock(double start = 1'700'000'000) : start_(start) {}

    Date now() const override {
        std::lock_guard lock(mutex_);
        return Date{start_ + offset_};
    }

    bool sleep(double seconds, std::stop_token stop) override {
        std::unique_lock lock(mutex_);
        const double until = offset_ + seconds;
        sleeps_.push_back(seconds);
        ++sleepers_;
        cv_.notify_all();
        const bool reached = cv_.wait(lock, stop, [&] { return offset_ >= until; });
        --sleepers_;
        return reached;
    }

    void advance(double seconds) {
        std::lock_guard lock(mutex_);
        offset_ += seconds;
        cv_.notify_all();
    }

    // Waits (in real time, at most `limit`) until some sleep of exactly this length was asked for.
    bool waitForSleep(double seconds, std::chrono::milliseconds limit = hangGuard) {
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, limit, [&] {
            for (double s : sleeps_)
                if (std::abs(s - seconds) < 1e-6) return true;
            return false;
        });
    }

    std::vector<double> sleeps() const {
        std::lock_guard lock(mutex_);
        return sleeps_;
    }
    void clearSleeps() {
        std::lock_guard lock(mutex_);
        sleeps_.clear();
    }

private:
    const double start_;
    mutable std::mutex mutex_;
    std::condition_variable_any cv_;
    double offset_ = 0;
    int sleepers_ = 0;
    std::vector<double> sleeps_;
};

}  // namespace nimbra::testing
