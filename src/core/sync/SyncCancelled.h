#pragma once
// Thrown inside a session's tasks when their stop token fired: ends the task quietly.
#include <stdexcept>
#include <stop_token>

namespace nimbra {

struct SyncCancelled : std::runtime_error {
    SyncCancelled() : std::runtime_error("cancelled") {}
};

inline void throwIfStopped(const std::stop_token& stop) {
    if (stop.stop_requested()) throw SyncCancelled();
}

}  // namespace nimbra
