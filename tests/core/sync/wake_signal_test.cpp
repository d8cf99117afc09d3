// The kick/wait handshake and the FIFO lock of the sync engine.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "sync/AsyncLock.h"
#include "sync/WakeSignal.h"

using namespace nimbra;
using namespace std::chrono_literals;

namespace {

// A clock whose sleeps last until the test releases them (or are stopped).
class ManualClock : public Clock {
public:
    Date now() const override { return Date{0}; }
    // Ignores the requested length and parks until releaseAll or a stop request. The wait returns
    // the value of its predicate, so a release gives true and a stop without a release gives
    // false.
    bool sleep(double, std::stop_token stop) override {
        std::unique_lock lock(mutex_);
        // Counted and announced under the mutex, so waitForSleeper sees the sleeper whether it
        // starts waiting before or after this point.
        ++sleepers_;
        cv_.notify_all();
        bool released = cv_.wait(lock, stop, [&] { return released_; });
        --sleepers_;
        return released;
    }
    void releaseAll() {
        std::lock_guard lock(mutex_);
        // Stays set for the life of the clock: a sleep begun after releaseAll returns true at
        // once.
        released_ = true;
        cv_.notify_all();
    }
    void waitForSleeper() {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [&] { return sleepers_ > 0; });
    }

private:
    std::mutex mutex_;
    std::condition_variable_any cv_;
    int sleepers_ = 0;
    bool released_ = false;
};

}  // namespace

TEST(WakeSignal, KicksBeforeAWaitCountAsOne) {
    auto clock = std::make_shared<ManualClock>();
    WakeSignal signal(clock);
    signal.kick();
    signal.kick();
    signal.kick();
    std::stop_source stop;
    signal.wait(1000, stop.get_token());  // returns at once: one pending kick

    // The second wait must park until the timer fires.
    std::atomic<bool> returned = false;
    std::thread waiter([&] {
        signal.wait(1000, stop.get_token());
        returned = true;
    });
    // Without this the check below could pass merely because the thread had not yet reached its
    // wait.
    clock->waitForSleeper();
    EXPECT_FALSE(returned);
    clock->releaseAll();
    waiter.join();
    EXPECT_TRUE(returned);
}

TEST(WakeSignal, KickWakesAParkedWaiterAndStopEndsIt) {
    auto clock = std::make_shared<ManualClock>();
    WakeSignal signal(clock);
    std::stop_source stop;
    std::thread waiter([&] { signal.wait(1000, stop.get_token()); });
    clock->waitForSleeper();
    EXPECT_TRUE(signal.isParked());
    signal.kick();
    EXPECT_FALSE(signal.isParked()) << "a waiter already kicked counts as parked until it runs";
    waiter.join();
    EXPECT_FALSE(signal.isParked());

    std::stop_source stop2;
    std::thread waiter2([&] { signal.wait(1000, stop2.get_token()); });
    clock->waitForSleeper();
    stop2.request_stop();
    waiter2.join();
}

TEST(AsyncLock, HandsTheLockOverInArrivalOrder) {
    AsyncLock lock;
    // Held by the test so that the five threads must queue. The loop starts the next thread only
    // when queueLength has reached i + 2, that is 2 after the first thread and 6 after the fifth,
    // which fixes the arrival order.
    lock.lock();
    std::vector<int> order;
    std::mutex orderMutex;
    std::vector<std::thread> threads;
    for (int i = 0; i < 5; ++i) {
        threads.emplace_back([&, i] {
            lock.lock();
            {
                // A separate mutex keeps the vector intact even if the lock under test let two
                // threads in together.
                std::lock_guard g(orderMutex);
                order.push_back(i);
            }
            lock.unlock();
        });
        while (lock.queueLength() < static_cast<std::uint64_t>(i) + 2) std::this_thread::yield();
    }
    lock.unlock();
    for (auto& t : threads) t.join();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
}
