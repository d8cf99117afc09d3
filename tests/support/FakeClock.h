#pragma once
// A clock the test sets or moves; a sleep moves it on at once, so waits take no time.
#include <atomic>
#include <stop_token>

#include "platform/Clock.h"

namespace nimbra::testing {

class FakeClock : public Clock {
public:
    explicit FakeClock(double now) : now_(now) {}
    Date now() const override { return Date{now_.load()}; }
    bool sleep(double seconds, std::stop_token) override {
        advance(seconds);
        return true;
    }
    void advance(double seconds) { now_ = now_.load() + seconds; }
    void set(double now) { now_ = now; }

private:
    std::atomic<double> now_;
};

}  // namespace nimbra::testing
