#pragma once
// Memory and processor time of this process and of the processes it started (the web
// engine's helpers), read from /proc.
#include <sys/types.h>

#include <vector>

namespace nimbra::bench {

struct Memory {
    double rssMB = 0;  // resident pages, shared ones counted in every process that maps them
    double pssMB = 0;  // resident pages, each shared page split between the processes that map it
};

Memory memoryOf(pid_t pid);
// Every process whose parent chain leads to `pid`, not `pid` itself.
std::vector<pid_t> descendantsOf(pid_t pid);
Memory memoryOf(const std::vector<pid_t>& pids);
// User and system time of the processes so far, in seconds.
double cpuSecondsOf(const std::vector<pid_t>& pids);

}  // namespace nimbra::bench
