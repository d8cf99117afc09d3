/*
 * Draws a ticket per caller and serves tickets in order; the lock is free when both counters
 * match.
 */
#include "sync/AsyncLock.h"

namespace nimbra {

void AsyncLock::lock() {
    std::unique_lock guard(mutex_);
    const std::uint64_t ticket = nextTicket_++;
    cv_.wait(guard, [&] { return serving_ == ticket; });
}

bool AsyncLock::try_lock() {
    std::lock_guard guard(mutex_);
    if (serving_ != nextTicket_) return false;
    ++nextTicket_;
    return true;
}

std::uint64_t AsyncLock::queueLength() const {
    std::lock_guard guard(mutex_);
    return nextTicket_ - serving_;
}

void AsyncLock::unlock() {
    {
        std::lock_guard guard(mutex_);
        ++serving_;
    }
    // Wakes all waiters, since notify_one could pick one whose ticket is not yet served.
    cv_.notify_all();
}

}  // namespace nimbra
