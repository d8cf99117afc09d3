#include "sync/WakeSignal.h"

#include <thread>

namespace nimbra {

void WakeSignal::kick() {
    {
        std::lock_guard guard(mutex_);
        kicked_ = true;
    }
    cv_.notify_all();
}

bool WakeSignal::isParked() const {
    std::lock_guard guard(mutex_);
    return parked_ && !kicked_;
}

void WakeSignal::wait(double seconds, std::stop_token stop) {
    std::unique_lock guard(mutex_);
    if (kicked_) {
        kicked_ = false;
        return;
    }
    const std::uint64_t generation = ++generation_;
    bool fired = false;
    parked_ = true;
    guard.unlock();

    // The timer sleeps on the injected clock; a timer that ends after its wait is over
    // finds another generation and changes nothing.
    std::jthread timer([this, seconds, generation, &fired](std::stop_token timerStop) {
        if (!clock_->sleep(seconds, timerStop)) return;
        {
            std::lock_guard g(mutex_);
            if (generation_ == generation) fired = true;
        }
        cv_.notify_all();
    });

    guard.lock();
    cv_.wait(guard, stop, [&] { return kicked_ || fired; });
    kicked_ = false;
    parked_ = false;
    ++generation_;
    guard.unlock();
    timer.request_stop();
}

}  // namespace nimbra
