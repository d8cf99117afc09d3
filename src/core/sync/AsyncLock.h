#pragma once
// A FIFO lock: the lock passes directly to the longest waiter, so no newcomer can
// overtake a caller that is already queued.
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace nimbra {

class AsyncLock {
public:
    void lock();
    void unlock();
    bool try_lock();
    // Callers holding or waiting for the lock.
    std::uint64_t queueLength() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::uint64_t nextTicket_ = 0;
    std::uint64_t serving_ = 0;
};

}  // namespace nimbra
