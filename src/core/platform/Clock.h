#pragma once
// An injectable clock: the time now and an interruptible sleep. The engine waits
// through it so tests of long timers run in milliseconds.
#include <chrono>
#include <memory>
#include <stop_token>

#include "platform/Date.h"

namespace nimbra {

class Clock {
public:
    virtual ~Clock() = default;
    virtual Date now() const = 0;
    // Sleeps for `seconds` or until the stop token is triggered; false when stopped.
    virtual bool sleep(double seconds, std::stop_token stop) = 0;

    static std::shared_ptr<Clock> system();
};

}  // namespace nimbra
