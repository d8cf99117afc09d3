#pragma once
// Whether every other thread of this process is blocked in the kernel (on a lock, a
// condition, a socket or a timer), as /proc tells. A thread that is running, or ready to run
// but given no core by a busy machine, is not at rest: a test that moves virtual time on only
// when all are at rest never does so while the code under test is still on its way to a wait.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace nimbra::testing {

inline bool otherThreadsAtRest() {
    const std::string self = std::to_string(::gettid());
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        if (task.path().filename() == self) continue;
        std::ifstream stat(task.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;  // the thread ended meanwhile
        // "tid (name) state …": the name may hold spaces and parentheses, the state follows the
        // last. Blocked, or ended (a thread not yet joined).
        const auto nameEnd = line.rfind(')');
        if (nameEnd == std::string::npos || nameEnd + 2 >= line.size()) return false;
        if (const char state = line[nameEnd + 2]; state != 'S' && state != 'Z' && state != 'X') return false;
    }
    return !error;
}

}  // namespace nimbra::testing
