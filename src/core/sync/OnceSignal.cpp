/*
 * Opening sets a flag under the mutex before waking every waiter, so a later wait returns at once.
 */
#include "sync/OnceSignal.h"

namespace nimbra {

void OnceSignal::open() {
    {
        std::lock_guard guard(mutex_);
        open_ = true;
    }
    cv_.notify_all();
}

bool OnceSignal::wait(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    return cv_.wait(lock, stop, [this] { return open_; });
}

}  // namespace nimbra
