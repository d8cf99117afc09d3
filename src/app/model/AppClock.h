#pragma once
// The app model's time: the moment now and one-shot timers that fire on the GUI thread.
// Tests replace it with a clock they advance by hand, so that toasts, debounces and
// mark-read pauses are checked without waiting.
#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>

#include "platform/Date.h"

namespace nimbra::app {

// A pending one-shot timer; destroying it cancels it.
class AppTimer {
public:
    virtual ~AppTimer() = default;
};

class AppClock {
public:
    virtual ~AppClock() = default;
    virtual Date now() const = 0;
    // Calls `fire` on the GUI thread once `seconds` have passed (at once for 0 or less,
    // but never before returning), unless the timer is destroyed first. The moment is a
    // wall-clock one: `resynchronize` keeps it after a sleep or a change of the clock.
    virtual std::unique_ptr<AppTimer> after(double seconds, std::function<void()> fire) = 0;
    // The wall clock jumped (the computer slept, or the time was set): every pending timer
    // is armed again for its moment, and fires at once when that has passed.
    virtual void resynchronize() {}

    // Wall-clock time and QTimer. A QTimer counts neither sleep nor a change of the
    // clock, hence `resynchronize`.
    static std::shared_ptr<AppClock> system();
    // The same over another source of the time (for tests that make time jump).
    static std::shared_ptr<AppClock> wall(std::function<Date()> now);
};

// One stored task of the model (the reload debounce, the mark-read pause, a toast's
// dismissal…): starting it again cancels the older run. A run is its timer plus a stop
// token for work it hands to a worker, and its generation tells a current run from a
// stale one whose result must not land.
class TaskSlot {
public:
    TaskSlot() = default;
    ~TaskSlot() { cancel(); }
    TaskSlot(const TaskSlot&) = delete;
    TaskSlot& operator=(const TaskSlot&) = delete;

    // Cancels the current run and starts a new one that calls `fire` after `seconds`,
    // only while it is still the current run. Returns the new run's generation.
    std::uint64_t start(AppClock& clock, double seconds, std::function<void()> fire);
    // Cancels the current run and starts one without a timer (its work runs on a worker).
    std::uint64_t begin();
    // Stops the timer and the worker token of the current run; its results are stale.
    void cancel();
    bool isCurrent(std::uint64_t generation) const { return generation == generation_ && running_; }
    std::uint64_t generation() const { return generation_; }
    // The current run's stop token, for work it hands to a worker thread.
    std::stop_token stopToken() const { return stop_.get_token(); }
    // Whether a run has started and has been neither cancelled nor finished.
    bool isRunning() const { return running_; }
    // Marks the current run as ended (it stays the last generation).
    void finish(std::uint64_t generation) {
        if (generation == generation_) running_ = false;
    }

private:
    std::unique_ptr<AppTimer> timer_;
    std::stop_source stop_;
    std::uint64_t generation_ = 0;
    bool running_ = false;
};

}  // namespace nimbra::app
