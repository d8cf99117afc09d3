#pragma once
// Watches a streamed AI answer for a pause: once nothing has arrived for a while, the
// answer is waiting, which the card says (with a Stop) instead of only turning a spinner;
// the next piece ends the wait. Runs on the model's clock (GUI thread).
#include <functional>
#include <memory>

#include "model/AppClock.h"

namespace nimbra::app {

class QuietWatch {
public:
    // How long an answer may send nothing before the card says it waits for the rest.
    static constexpr double quietSeconds = 10;

    // `changed` runs whenever `waiting` turns.
    QuietWatch(AppClock& clock, std::function<void()> changed);
    QuietWatch(const QuietWatch&) = delete;
    QuietWatch& operator=(const QuietWatch&) = delete;

    // A piece of the answer arrived.
    void arrived();
    bool waiting() const { return waiting_; }

private:
    void arm(double seconds);
    void check();

    AppClock& clock_;
    std::function<void()> changed_;
    std::unique_ptr<AppTimer> timer_;
    Date last_;
    bool waiting_ = false;
};

}  // namespace nimbra::app
