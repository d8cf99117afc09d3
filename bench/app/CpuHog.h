#pragma once
// Every core kept busy while the app is measured, as when a build or another heavy program
// runs beside it: one process per core spinning on the processor. Stopped by their pids
// when this goes away.
#include <sys/types.h>

#include <vector>

namespace nimbra::bench {

class CpuHog {
public:
    CpuHog();
    ~CpuHog();
    CpuHog(const CpuHog&) = delete;
    CpuHog& operator=(const CpuHog&) = delete;

    // How many processes spin.
    std::size_t size() const { return pids_.size(); }

private:
    std::vector<pid_t> pids_;
};

}  // namespace nimbra::bench
