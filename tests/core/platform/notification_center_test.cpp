/*
 * Checks the notification center and the system clock, mostly for behaviour across threads. An
 * observer is added under a name and stays until its token is removed or its ObserverRegistration
 * ends. The tests rely on post() having run the observers by the time it returns, and on removal
 * waiting for a call under way on another thread. Where the order of threads matters, promises,
 * flags and counters force it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include "model/Notifications.h"
#include "platform/Clock.h"
#include "platform/NotificationCenter.h"

using nimbra::Notification;
using nimbra::NotificationCenter;
using nimbra::ObserverRegistration;

namespace {

TEST(NotificationCenter, DeliversByNameWithObjectAndUserInfo) {
    NotificationCenter center;
    std::vector<std::string> seen;
    int everything = 0;
    ObserverRegistration byName(center, std::string(nimbra::nimbraNewMail), [&](const Notification& n) {
        seen.push_back(n.object.value_or("-") + ":" + std::any_cast<std::string>(n.userInfo.at("messages")));
    });
    // An empty name subscribes to every notification, so this one counts both posts.
    ObserverRegistration all(center, "", [&](const Notification&) { ++everything; });
    center.post(std::string(nimbra::nimbraNewMail), "acct", {{"messages", std::string("m1")}});
    center.post(std::string(nimbra::nimbraStoreChanged));
    EXPECT_EQ(seen, std::vector<std::string>{"acct:m1"});
    EXPECT_EQ(everything, 2);
}

TEST(NotificationCenter, ObserverMayRemoveItselfAndOthersDuringDelivery) {
    NotificationCenter center;
    int first = 0, second = 0;
    NotificationCenter::Token firstToken = 0, secondToken = 0;
    // The callback reads both tokens through references, as they are assigned only after it is
    // created. The first post removes both observers, so the second post finds none and first
    // stays at 1.
    firstToken = center.addObserver("n", [&](const Notification&) {
        ++first;
        center.removeObserver(firstToken);
        center.removeObserver(secondToken);  // removed before its turn: not called
    });
    secondToken = center.addObserver("n", [&](const Notification&) { ++second; });
    center.post("n");
    center.post("n");
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
}

TEST(NotificationCenter, ObserverMayPostAndRegistrationEndsWithScope) {
    NotificationCenter center;
    int inner = 0;
    {
        // Posting from inside a callback must neither deadlock nor lose the inner notification.
        ObserverRegistration a(center, "outer", [&](const Notification&) { center.post("inner"); });
        ObserverRegistration b(center, "inner", [&](const Notification&) { ++inner; });
        // Moving hands over the subscription: the emptied b must not end it, and the notification
        // is still delivered only once.
        ObserverRegistration moved = std::move(b);
        center.post("outer");
    }
    // Both registrations ended with the block, so this post must leave inner at 1.
    center.post("outer");
    EXPECT_EQ(inner, 1);
}

TEST(NotificationCenter, ManyThreadsPostObserveAndUnsubscribe) {
    NotificationCenter center;
    std::atomic<int> delivered{0};
    ObserverRegistration counter(center, "tick", [&](const Notification&) { delivered.fetch_add(1); });
    constexpr int threads = 8, posts = 500;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            for (int i = 0; i < posts; ++i) {
                center.post("tick", std::to_string(t));
                // Churn: observers come and go while others post.
                ObserverRegistration transient(center, "tick", [](const Notification&) {});
            }
        });
    }
    for (auto& w : workers) w.join();
    // No post may miss the lasting observer or reach it twice while others come and go: 8 * 500 =
    // 4000.
    EXPECT_EQ(delivered.load(), threads * posts);
}

TEST(NotificationCenter, RemovalWaitsForACallUnderWayOnAnotherThread) {
    NotificationCenter center;
    // An object whose observer writes into it, as a model or a test's recorder does.
    struct Owner {
        std::vector<std::string> seen;
        // Declared after seen, so it is destroyed first; its removal waits for the running
        // callback while the vector still exists.
        ObserverRegistration registration;
    };
    auto owner = std::make_unique<Owner>();
    std::promise<void> called;
    std::mutex mutex;
    std::condition_variable changed;
    bool ownerGone = false;
    bool calledAfterOwnerWent = false;
    // Captures the vector's address directly, because owner itself is being reset while the
    // callback runs. The promise can be set only once, so the test posts only once.
    owner->registration = ObserverRegistration(center, "n", [&, seen = &owner->seen](const Notification& n) {
        called.set_value();
        std::unique_lock lock(mutex);
        // Gives a removal that does not wait the chance to return before this call ends;
        // one that waits never lets the owner go meanwhile, so this only costs the wait.
        changed.wait_for(lock, std::chrono::milliseconds(300), [&] { return ownerGone; });
        calledAfterOwnerWent = ownerGone;
        seen->push_back(n.name);
    });
    std::jthread poster([&] { center.post("n"); });
    // Makes sure the callback has begun; otherwise the removal could win the race and there would
    // be no call to wait for.
    called.get_future().wait();
    // Must block until the callback returns. Only then is ownerGone set, so a callback that sees
    // it true was left running after its owner went.
    owner.reset();
    {
        std::lock_guard lock(mutex);
        ownerGone = true;
    }
    changed.notify_all();
    poster.join();
    EXPECT_FALSE(calledAfterOwnerWent);
}

// Each callback removes the observer while the other thread is still inside it. If each removal
// waited for the other call to end, neither would return.
TEST(NotificationCenter, AnObserverRunningOnTwoThreadsMayRemoveItselfOnBoth) {
    NotificationCenter center;
    std::atomic<int> inside{0};
    NotificationCenter::Token token = 0;
    token = center.addObserver("n", [&](const Notification&) {
        // Both calls are under way before either removes the observer.
        inside.fetch_add(1);
        while (inside.load() < 2) std::this_thread::yield();
        center.removeObserver(token);
    });
    {
        std::jthread first([&] { center.post("n"); });
        std::jthread second([&] { center.post("n"); });
    }
    // The block above has joined both threads, so this post comes after the removals; an observer
    // still present would raise the count to 3.
    center.post("n");
    EXPECT_EQ(inside.load(), 2);
}

// sleep() returns true when the full time passed and false when the token was stopped, including
// one stopped before the call.
TEST(Clock, SleepEndsEarlyWhenStopped) {
    auto clock = nimbra::Clock::system();
    std::stop_source source;
    EXPECT_TRUE(clock->sleep(0.01, source.get_token()));
    std::jthread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        source.request_stop();
    });
    EXPECT_FALSE(clock->sleep(3600, source.get_token()));  // one that missed the stop would last an hour
    EXPECT_FALSE(clock->sleep(1, source.get_token()));
    EXPECT_GT(clock->now().secondsSince1970, 1.7e9);
}

}  // namespace
