#include "CpuHog.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

namespace nimbra::bench {

CpuHog::CpuHog() {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < cores; ++i) {
        const pid_t pid = fork();
        if (pid == 0) {
            // Spins until killed; the empty volatile statement keeps the loop from being
            // optimised away.
            for (;;) asm volatile("");
        }
        if (pid > 0) pids_.push_back(pid);
    }
}

CpuHog::~CpuHog() {
    for (pid_t pid : pids_) kill(pid, SIGKILL);
    for (pid_t pid : pids_) waitpid(pid, nullptr, 0);
}

}  // namespace nimbra::bench
