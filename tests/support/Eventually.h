#pragma once
// Waiting in a test for something another thread or process does. The limit only guards
// against a hang: a machine several times busier than usual still meets it by far, so a
// test never fails because the machine was slow.
#include <chrono>
#include <future>
#include <thread>

namespace nimbra::testing {

inline constexpr std::chrono::minutes hangGuard{3};
// The limit of Qt's waits, in milliseconds. A QTRY that runs out looks on for twice as
// long again before it fails, so its limit is a third of the hang guard.
inline constexpr int qtHangGuardMs = std::chrono::milliseconds(hangGuard).count() / 3;

// Polls until the condition holds; false only when the limit passed first.
template <typename Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit = hangGuard) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return condition();
}

// Runs the call on a thread of its own: whether it ended within the limit. A call that
// should end at once (a stop, a close) and instead waits out its own long timer fails here
// rather than passing late; this returns only once the call has ended.
template <typename Call>
bool finishes(Call call, std::chrono::milliseconds limit = hangGuard) {
    auto ended = std::async(std::launch::async, std::move(call));
    return ended.wait_for(limit) == std::future_status::ready;
}

}  // namespace nimbra::testing
