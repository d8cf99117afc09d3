#pragma once
// A clock on virtual time: sleeps end when the test advances time past their deadline (or
// when stopped). Records every sleep asked for, so tests can see which wait was chosen.
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <set>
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
        const auto deadline = deadlines_.insert(until);
        cv_.notify_all();
        const bool reached = cv_.wait(lock, stop, [&] { return offset_ >= until; });
        deadlines_.erase(deadline);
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

    // The time left of each sleep under way.
    std::vector<double> pendingSleeps() const {
        std::lock_guard lock(mutex_);
        std::vector<double> left;
        for (double until : deadlines_) left.push_back(until - offset_);
        return left;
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
    std::multiset<double> deadlines_;  // of the sleeps under way
    std::vector<double> sleeps_;
};

}  // namespace nimbra::testing
