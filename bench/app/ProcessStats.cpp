#include "ProcessStats.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace nimbra::bench {

namespace {

// The fields of /proc/PID/stat after the command name, which may hold spaces.
std::vector<std::string> statFields(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    std::vector<std::string> fields;
    if (close == std::string::npos) return fields;
    std::istringstream rest(text.substr(close + 2));
    for (std::string field; rest >> field;) fields.push_back(field);
    return fields;  // [0] state, [1] ppid, ... [11] utime, [12] stime
}

double kilobytesField(const std::string& file, const std::string& name) {
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(name, 0) == 0) return std::stod(line.substr(name.size()));
    return 0;
}

}  // namespace

Memory memoryOf(pid_t pid) {
    const std::string base = "/proc/" + std::to_string(pid);
    return {kilobytesField(base + "/status", "VmRSS:") / 1024, kilobytesField(base + "/smaps_rollup", "Pss:") / 1024};
}

std::vector<pid_t> descendantsOf(pid_t root) {
    std::map<pid_t, pid_t> parents;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const auto fields = statFields(std::stoi(name));
        if (fields.size() > 1) parents[std::stoi(name)] = std::stoi(fields[1]);
    }
    std::vector<pid_t> out;
    for (const auto& [pid, parent] : parents) {
        for (pid_t up = parent; up > 1;) {
            if (up == root) {
                out.push_back(pid);
                break;
            }
            const auto found = parents.find(up);
            up = found == parents.end() ? 0 : found->second;
        }
    }
    return out;
}

Memory memoryOf(const std::vector<pid_t>& pids) {
    Memory total;
    for (pid_t pid : pids) {
        const Memory one = memoryOf(pid);
        total.rssMB += one.rssMB;
        total.pssMB += one.pssMB;
    }
    return total;
}

double cpuSecondsOf(const std::vector<pid_t>& pids) {
    const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
    double total = 0;
    for (pid_t pid : pids) {
        const auto fields = statFields(pid);
        if (fields.size() > 12) total += (std::stod(fields[11]) + std::stod(fields[12])) / ticks;
    }
    return total;
}

}  // namespace nimbra::bench
