#include "answers/QuietWatch.h"

namespace nimbra::app {

QuietWatch::QuietWatch(AppClock& clock, std::function<void()> changed)
    : clock_(clock), changed_(std::move(changed)), last_(clock.now()) {
    arm(quietSeconds);
}

void QuietWatch::arrived() {
    last_ = clock_.now();
    if (waiting_) {
        waiting_ = false;
        changed_();
    }
    // One timer at a time: a busy answer does not make one per piece.
    if (!timer_) arm(quietSeconds);
}

void QuietWatch::arm(double seconds) {
    timer_ = clock_.after(seconds, [this] { check(); });
}

void QuietWatch::check() {
    const double quiet = clock_.now().timeIntervalSince(last_);
    if (quiet < quietSeconds) {
        arm(quietSeconds - quiet);
        return;
    }
    timer_.reset();
    waiting_ = true;
    changed_();
}

}  // namespace nimbra::app
