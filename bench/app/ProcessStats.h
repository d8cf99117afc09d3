#pragma once
// Memory and processor time of this process and of the processes it started (the web
// engine's helpers), read from /proc.
#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace nimbra::bench {

struct Memory {
    double rssMB = 0;   // resident pages, shared ones counted in every process that maps them
    double pssMB = 0;   // resident pages, each shared page split between the processes that map it
    double anonMB = 0;  // resident private memory: heaps, stacks, the engines' own allocators
    double fileMB = 0;  // resident pages of mapped files: code and data of the libraries, fonts
    double shmemMB = 0; // resident shared memory: bitmaps and buffers passed between processes
    double anonPssMB = 0; // anonymous pages, each shared one split between its processes: what
                          // the process itself costs, whatever other programs map the same libraries

    Memory& operator+=(const Memory& other);
};

Memory memoryOf(pid_t pid);
// Every process whose parent chain leads to `pid`, not `pid` itself.
std::vector<pid_t> descendantsOf(pid_t pid);
Memory memoryOf(const std::vector<pid_t>& pids);
// The processor time the process has used so far, its ended threads included.
double cpuSecondsOf(pid_t pid);
// The processor time this process has used so far, to the microsecond.
double processCpuSeconds();
// The memory a group of processes holds together, each physical page once however many
// of them map it: the pages any of them maps, and of those the pages no process in
// `others` maps, which are what the group adds. Empty where the page frames cannot be
// read (they need the administrator's rights).
struct GroupMemory {
    double togetherMB = 0;
    double addedMB = 0;
};
std::optional<GroupMemory> memoryTogether(const std::vector<pid_t>& group, const std::vector<pid_t>& others);
// The helpers' memory by their kind: "renderer", "zygote", "gpu", "network", "utility",
// or "other" for a process that names none.
std::map<std::string, Memory> memoryByKind(const std::vector<pid_t>& pids);
// What the C library's allocator of this process holds from the system and how much of
// it is in use, in megabytes.
struct Heap {
    double heldMB = 0;
    double usedMB = 0;
};
Heap heapOfThisProcess();
// How often each thread of the processes has been put to sleep and woken so far (its
// context switches) and how long it has run, to the nanosecond, by thread id, with the
// thread's name ("main" for a process's first thread): a process with nothing to do has
// neither.
struct ThreadWakeups {
    std::string name;
    double count = 0;
    double cpuSeconds = 0;
};
using Wakeups = std::map<pid_t, ThreadWakeups>;
Wakeups wakeupsOf(const std::vector<pid_t>& pids);
// The wake-ups between two readings; a thread that started meanwhile counts whole, one
// that ended meanwhile not at all.
double wakeupsBetween(const Wakeups& before, const Wakeups& after);
// The processor time between two readings, counted the same way.
double cpuSecondsBetween(const Wakeups& before, const Wakeups& after);
// The wake-ups by thread name, the threads of one name together.
std::map<std::string, double> wakeupsByName(const Wakeups& before, const Wakeups& after);

}  // namespace nimbra::bench
