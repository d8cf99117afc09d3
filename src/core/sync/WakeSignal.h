#pragma once
// The kick/wait handshake of a sync loop: one parked waiter at most, no lost kick,
// any number of kicks before a wait count as one.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stop_token>

#include "platform/Clock.h"

namespace nimbra {

class WakeSignal {
public:
    explicit WakeSignal(std::shared_ptr<Clock> clock) : clock_(std::move(clock)) {}

    // Wakes the waiter now, or makes the next wait return at once.
    void kick();
    // Parks until a kick, the time has passed, or the stop token fires. Returns at once
    // when a kick is pending. The pending kick is consumed either way.
    void wait(double seconds, std::stop_token stop);
    // A waiter is parked and no kick has come for it yet: it stays until one comes, the
    // time passes, or its stop token fires.
    bool isParked() const;

private:
    std::shared_ptr<Clock> clock_;
    mutable std::mutex mutex_;
    std::condition_variable_any cv_;
    bool kicked_ = false;
    bool parked_ = false;
    std::uint64_t generation_ = 0;
};

}  // namespace nimbra
