/*
 * Prints one snapshot of the app's memory and its descendants' to stdout; a reader tells the
 * values of a line apart by position alone, so their order must hold.
 */
#include "MemoryReport.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "ProcessStats.h"

namespace nimbra::bench {

void reportMemory(const char* app, const char* helpers) {
    auto line = [](const std::string& name, const Memory& m) {
        std::printf("%s %.1f %.1f %.1f %.1f %.1f", name.c_str(), m.rssMB, m.pssMB, m.anonMB, m.fileMB, m.shmemMB);
    };
    const Heap heap = heapOfThisProcess();
    const Memory self = memoryOf(getpid());
    line(app, self);
    // The lambda leaves its line open, so these three land on it as values 5 to 7, counted from 0.
    std::printf(" %.1f %.1f %.1f\n", heap.heldMB, heap.usedMB, self.anonPssMB);
    const auto pids = descendantsOf(getpid());
    const Memory children = memoryOf(pids);
    Memory whole = self;
    whole += children;
    std::printf("whole:%s %.1f %.1f\n", app, whole.rssMB, whole.anonPssMB);
    line(helpers, children);
    // Where frame numbers are hidden, the line ends after five values instead of seven.
    if (const auto together = memoryTogether(pids, {getpid()}))
        std::printf(" %.1f %.1f", together->togetherMB, together->addedMB);
    std::printf("\n");
    for (const auto& [kind, memory] : memoryByKind(pids)) {
        line(std::string(helpers) + ":" + kind, memory);
        std::printf("\n");
    }
    // Into a pipe stdout is block-buffered; without this the parent would get the lines late.
    std::fflush(stdout);
}

}  // namespace nimbra::bench
