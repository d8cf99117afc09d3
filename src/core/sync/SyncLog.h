#pragma once
// Sync log lines on standard output, only when NIMBRA_SYNC_LOG is in the environment
// (any value, even empty). Never pass a secret to it.
#include <chrono>
#include <exception>
#include <string>
#include <string_view>

namespace nimbra::synclog {

bool enabled();
void write(std::string_view message);
// "1.2 seconds" for a monotonic duration.
std::string seconds(std::chrono::steady_clock::duration d);

// The sentence of a failure (what() of an exception), for the log and for errors kept.
std::string describe(const std::exception_ptr& failure);

// Logs only when enabled; the message is built only then.
template <typename Build>
void log(Build&& build) {
    if (enabled()) write(build());
}

}  // namespace nimbra::synclog
