#pragma once
// A signal that opens once and stays open: waiters return when it has opened, or early
// when their stop token fires.
#include <condition_variable>
#include <mutex>
#include <stop_token>

namespace nimbra {

class OnceSignal {
public:
    void open();
    // True when the signal is open; false when the stop token fired first.
    bool wait(std::stop_token stop);

private:
    std::mutex mutex_;
    std::condition_variable_any cv_;
    bool open_ = false;
};

}  // namespace nimbra
