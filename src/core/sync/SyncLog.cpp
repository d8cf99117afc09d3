/*
 * Prints log lines when the environment asks for them, stamped with the seconds since the first
 * line, using one process-wide state for the switch, the lock and that start time.
 */
#include "sync/SyncLog.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace nimbra::synclog {

namespace {
struct LogState {
    bool enabled = std::getenv("NIMBRA_SYNC_LOG") != nullptr;
    std::mutex mutex;
    bool started = false;
    std::chrono::steady_clock::time_point reference;
};

LogState& state() {
    static LogState s;  // read once per process, at the first attempt to log
    return s;
}
}  // namespace

bool enabled() { return state().enabled; }

void write(std::string_view message) {
    auto& s = state();
    if (!s.enabled) return;
    // The clock is read under the lock too, so stamps do not run backwards from one printed line
    // to the next.
    std::lock_guard guard(s.mutex);
    auto now = std::chrono::steady_clock::now();
    if (!s.started) {
        s.started = true;
        s.reference = now;
    }
    double elapsed = std::chrono::duration<double>(now - s.reference).count();
    // The precision bounds the text, as a string_view need not end in a zero byte.
    std::printf("NIMBRA_SYNC [%.1f] %.*s\n", elapsed, static_cast<int>(message.size()), message.data());
    std::fflush(stdout);
}

std::string seconds(std::chrono::steady_clock::duration d) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.2f seconds", std::chrono::duration<double>(d).count());
    return buf;
}

std::string describe(const std::exception_ptr& failure) {
    try {
        // Needs a non-null pointer: rethrowing a null one is undefined.
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unknown error";
    }
}

}  // namespace nimbra::synclog
