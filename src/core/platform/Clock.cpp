#include "platform/Clock.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>

namespace nimbra {
namespace {

class SystemClock final : public Clock {
public:
    Date now() const override { return Date::now(); }

    bool sleep(double seconds, std::stop_token stop) override {
        if (stop.stop_requested()) return false;
        if (!(seconds > 0)) return true;
        seconds = std::min(seconds, 10.0 * 365 * 86400);  // keeps the deadline representable
        auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
        // Each sleeper waits on its own condition so that stopping one wakes only it.
        std::mutex mutex;
        std::condition_variable_any condition;
        std::unique_lock lock(mutex);
        condition.wait_until(lock, stop, deadline, [] { return false; });
        return !stop.stop_requested();
    }
};

}  // namespace

std::shared_ptr<Clock> Clock::system() {
    static const std::shared_ptr<Clock> clock = std::make_shared<SystemClock>();
    return clock;
}

}  // namespace nimbra
