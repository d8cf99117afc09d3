#pragma once
// Every worker of the app's pool kept busy until the test lets go: work asked for meanwhile
// (a search's read of the store, a reload) waits its turn, as on a store busy with other
// work, so the window draws what it shows before that work's result lands.
#include <QSemaphore>
#include <atomic>
#include <memory>
#include <utility>

#include "model/Background.h"

namespace nimbra::app::testing {

class HeldWorkers {
public:
    HeldWorkers() {
        for (int i = 0; i < state_->workers; ++i)
            workerPool().start([state = state_] {
                ++state->holding;
                state->gate.acquire();
            });
    }
    ~HeldWorkers() { letGo(); }
    HeldWorkers(const HeldWorkers&) = delete;
    HeldWorkers& operator=(const HeldWorkers&) = delete;

    // Whether every worker waits here: whatever was running before has finished, and
    // whatever is asked for now waits.
    bool holding() const { return state_->holding == state_->workers; }
    void letGo() {
        if (std::exchange(released_, true)) return;
        state_->gate.release(state_->workers);
    }

private:
    // Shared with the workers, which may still be leaving the gate when this goes.
    struct State {
        const int workers = workerPool().maxThreadCount();
        std::atomic<int> holding = 0;
        QSemaphore gate;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
    bool released_ = false;
};

}  // namespace nimbra::app::testing
