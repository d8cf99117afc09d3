/*
 * Turns the files of /proc, and a few C library calls, into figures on memory, processor time and
 * context switches. Processes can end at any moment, so a file that cannot be read becomes empty
 * text, and from there a zero or an empty field list instead of an error. descendantsOf supplies
 * the pids that the group functions add up, deduplicate by page frame or sort by kind. The wake-up
 * functions keep no state of their own: the caller takes one snapshot with wakeupsOf before a span
 * and one after it, and they subtract by thread id.
 */
#include "ProcessStats.h"

#include <fcntl.h>
#include <malloc.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_set>

namespace nimbra::bench {

namespace {

// The whole of a file under /proc; empty when its process ended meanwhile (the read then
// fails, and the stream throws even with no exceptions asked for).
std::string readProcFile(const std::string& path) {
    try {
        std::ifstream in(path);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    } catch (const std::exception&) {
        return {};
    }
}

// The fields of /proc/PID/stat after the command name, which may hold spaces.
std::vector<std::string> statFields(pid_t pid) {
    const std::string text = readProcFile("/proc/" + std::to_string(pid) + "/stat");
    // The last parenthesis is the one that closes the name, as the name may hold some itself: "42
    // (my (odd) app) S 7" leaves "S 7", so [0] is S and [1] is 7.
    const auto close = text.rfind(')');
    std::vector<std::string> fields;
    if (close == std::string::npos) return fields;
    std::istringstream rest(text.substr(close + 2));
    for (std::string field; rest >> field;) fields.push_back(field);
    return fields;  // [0] state, [1] ppid, ... [11] utime, [12] stime
}

// Takes the first line that starts with `name` and reads the number after it, stopping at the
// unit: "VmRSS: 2048 kB" gives 2048. The name must include its colon, or "Pss" would also match
// "Pss_Anon:". A missing file or line gives 0, which a caller cannot tell from a real zero.
double numberField(const std::string& file, const std::string& name) {
    std::istringstream in(readProcFile(file));
    for (std::string line; std::getline(in, line);)
        if (line.rfind(name, 0) == 0) return std::stod(line.substr(name.size()));
    return 0;
}

// The kind of helper from the switches it was started with.
std::string kindOfStarted(pid_t pid) {
    const std::string text = readProcFile("/proc/" + std::to_string(pid) + "/cmdline");
    std::string type, subType;
    std::size_t at = 0;
    while (at < text.size()) {
        // Arguments are separated by NUL bytes. When the last one has no terminator, find returns
        // npos and the min keeps the view inside the text.
        const std::size_t end = std::min(text.find('\0', at), text.size());
        const std::string_view argument(text.data() + at, end - at);
        if (argument.rfind("--type=", 0) == 0) type = argument.substr(7);
        if (argument.rfind("--utility-sub-type=", 0) == 0) subType = argument.substr(19);
        at = end + 1;
    }
    if (type == "gpu-process") return "gpu";
    // The name may stand anywhere in the sub-type, so a qualified one such as
    // network.mojom.NetworkService counts too.
    if (type == "utility") return subType.find("NetworkService") != std::string::npos ? "network" : "utility";
    return type.empty() ? "other" : type;
}

// The kind of helper a process is, from the switches the web engine started it with. A
// zygote's children are forked, not started, so they carry the zygote's switches: those
// are the renderers.
std::string kindOf(pid_t pid) {
    const auto fields = statFields(pid);
    // The parent is asked first, because a forked renderer's own switches would call it a zygote.
    // A process that has ended has no fields here and no switches below, and so becomes "other".
    if (fields.size() > 1 && std::stoi(fields[1]) > 1) {
        const std::string parent = kindOfStarted(std::stoi(fields[1]));
        if (parent == "zygote") return "renderer";
    }
    return kindOfStarted(pid);
}

using Frames = std::unordered_set<std::uint64_t>;

// Adds the physical page frames of the process's resident pages to `frames`; false when
// the kernel hides the frame numbers. Mappings with nothing resident are skipped, as a
// web engine reserves many gigabytes it never touches.
bool addFramesOf(pid_t pid, Frames& frames) {
    const std::string base = "/proc/" + std::to_string(pid);
    std::istringstream smaps(readProcFile(base + "/smaps"));
    const int pagemap = open((base + "/pagemap").c_str(), O_RDONLY | O_CLOEXEC);
    if (smaps.str().empty() || pagemap < 0) {
        if (pagemap >= 0) close(pagemap);
        return true;  // the process has ended
    }
    const std::uint64_t pageSize = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
    bool anyFrame = false, anyPresent = false;
    std::uint64_t from = 0, to = 0;
    std::vector<std::uint64_t> entries;
    for (std::string line; std::getline(smaps, line);) {
        // A mapping's header starts with hexadecimal digits, a dash and the end address. Field
        // lines such as "Rss:" fail the test, since their first character that is not such a digit
        // is no dash.
        if (const auto dash = line.find('-'); dash != std::string::npos && dash < line.find(' ') &&
                                              line.find_first_not_of("0123456789abcdef") == dash) {
            from = std::stoull(line.substr(0, dash), nullptr, 16);
            to = std::stoull(line.substr(dash + 1, line.find(' ') - dash - 1), nullptr, 16);
            continue;
        }
        // The Rss line follows its mapping's header, so `from` and `to` are already those of the
        // mapping it belongs to.
        if (line.rfind("Rss:", 0) != 0 || std::stoull(line.substr(4)) == 0) continue;
        // pagemap holds one 64-bit entry for each virtual page. With 4096-byte pages, a mapping
        // from 0x10000 to 0x13000 has 3 entries, read from offset 16 * 8 = 128.
        entries.resize((to - from) / pageSize);
        const auto bytes = static_cast<ssize_t>(entries.size() * sizeof(std::uint64_t));
        const ssize_t got = pread(pagemap, entries.data(), static_cast<std::size_t>(bytes),
                                  static_cast<off_t>(from / pageSize * sizeof(std::uint64_t)));
        // Only the entries actually read are looked at: after a short or failed read the buffer
        // may still hold those of an earlier mapping.
        for (std::size_t i = 0; got > 0 && i < static_cast<std::size_t>(got) / sizeof(std::uint64_t); ++i) {
            // Bit 63 says that the page is in memory and the low 55 bits are its frame number,
            // which the kernel reports as 0 to a reader without the rights.
            constexpr std::uint64_t present = 1ULL << 63, frameBits = (1ULL << 55) - 1;
            if (!(entries[i] & present)) continue;
            anyPresent = true;
            if (const std::uint64_t frame = entries[i] & frameBits) {
                anyFrame = true;
                frames.insert(frame);
            }
        }
    }
    close(pagemap);
    // Pages present without a single frame number mean the numbers are hidden. A process with
    // nothing present is no failure; it just adds nothing.
    return anyFrame || !anyPresent;
}

}  // namespace

// The sets keep each frame once. If two processes of the group map frames {1, 2, 3} and {3, 4} and
// the others map {4, 5}, the group holds 4 pages together and adds 3. One process with hidden
// frames voids the whole result, as a partial count would look like a small one.
std::optional<GroupMemory> memoryTogether(const std::vector<pid_t>& group, const std::vector<pid_t>& others) {
    Frames mine, theirs;
    for (pid_t pid : group)
        if (!addFramesOf(pid, mine)) return std::nullopt;
    for (pid_t pid : others)
        if (!addFramesOf(pid, theirs)) return std::nullopt;
    std::size_t added = 0;
    for (std::uint64_t frame : mine) added += theirs.count(frame) == 0;
    const double pageMB = static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
    return GroupMemory{static_cast<double>(mine.size()) * pageMB, static_cast<double>(added) * pageMB};
}

Memory& Memory::operator+=(const Memory& other) {
    rssMB += other.rssMB;
    pssMB += other.pssMB;
    anonMB += other.anonMB;
    fileMB += other.fileMB;
    shmemMB += other.shmemMB;
    anonPssMB += other.anonPssMB;
    return *this;
}

// The kernel gives these values in kB, so 204800 becomes 200. The initializers follow the order of
// Memory's fields and must change with it. Each value comes from its own read of the file, so they
// may be moments apart.
Memory memoryOf(pid_t pid) {
    const std::string base = "/proc/" + std::to_string(pid);
    const std::string status = base + "/status", rollup = base + "/smaps_rollup";
    return {numberField(status, "VmRSS:") / 1024,     numberField(rollup, "Pss:") / 1024,
            numberField(status, "RssAnon:") / 1024,   numberField(status, "RssFile:") / 1024,
            numberField(status, "RssShmem:") / 1024, numberField(rollup, "Pss_Anon:") / 1024};
}

// User and system time are counted in clock ticks: at 100 ticks a second, 250 and 50 make 3 s.
// Fewer than 13 fields, as for an ended process, give 0.
double cpuSecondsOf(pid_t pid) {
    const auto fields = statFields(pid);
    if (fields.size() < 13) return 0;
    return (std::stod(fields[11]) + std::stod(fields[12])) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double processCpuSeconds() {
    timespec used{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
    return static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec) / 1e9;
}

// Reads the parent of each process once, then climbs from each one towards the root. With root 10,
// process 20 under it and 30 under 20, the climb from 30 passes 20 and reaches 10, so both are
// listed. The result is in ascending pid order.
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
        // The climb starts at the parent, which keeps the root itself out. It gives up at pid 1 or
        // at a parent that was not in the listing.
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

// In the sum, rssMB counts a page shared by several of the processes once for each, while the PSS
// figures count only their shares.
Memory memoryOf(const std::vector<pid_t>& pids) {
    Memory total;
    for (pid_t pid : pids) total += memoryOf(pid);
    return total;
}

std::map<std::string, Memory> memoryByKind(const std::vector<pid_t>& pids) {
    std::map<std::string, Memory> kinds;
    for (pid_t pid : pids) kinds[kindOf(pid)] += memoryOf(pid);
    return kinds;
}

Heap heapOfThisProcess() {
    const struct mallinfo2 info = mallinfo2();
    constexpr double mega = 1024.0 * 1024.0;
    // Blocks mapped directly with mmap lie outside the arena and go back to the system when freed,
    // so hblkhd counts as held and as used.
    return {static_cast<double>(info.arena + info.hblkhd) / mega, static_cast<double>(info.uordblks + info.hblkhd) / mega};
}

Wakeups wakeupsOf(const std::vector<pid_t>& pids) {
    Wakeups threads;
    for (pid_t pid : pids) {
        std::error_code error;
        // With the error code, a process that has already ended gives an empty loop instead of an
        // exception.
        for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
            const pid_t tid = std::stoi(task.path().filename().string());
            const std::string status = (task.path() / "status").string();
            std::istringstream comm(readProcFile(task.path() / "comm"));
            std::string name;
            std::getline(comm, name);
            // The first field of schedstat is the time on a processor in nanoseconds; the
            // clock ticks of stat are too coarse for a process that hardly runs.
            std::istringstream schedstat(readProcFile(task.path() / "schedstat"));
            double ranNanoseconds = 0;
            schedstat >> ranNanoseconds;
            threads[tid] = {tid == pid ? std::string("main") : name,
                            numberField(status, "voluntary_ctxt_switches:") +
                                numberField(status, "nonvoluntary_ctxt_switches:"),
                            ranNanoseconds / 1e9};
        }
    }
    return threads;
}

namespace {

double wakeupsSince(const Wakeups& before, pid_t tid, const ThreadWakeups& now) {
    const auto earlier = before.find(tid);
    return now.count - (earlier == before.end() ? 0 : earlier->second.count);
}

double cpuSince(const Wakeups& before, pid_t tid, const ThreadWakeups& now) {
    const auto earlier = before.find(tid);
    return now.cpuSeconds - (earlier == before.end() ? 0 : earlier->second.cpuSeconds);
}

}  // namespace

// Walks the later snapshot only. With thread 7 going from 10 to 15 and a new thread 9 at 4, the
// result is 5 + 4 = 9; a thread found only in `before` is never visited.
double wakeupsBetween(const Wakeups& before, const Wakeups& after) {
    double total = 0;
    for (const auto& [tid, thread] : after) total += wakeupsSince(before, tid, thread);
    return total;
}

double cpuSecondsBetween(const Wakeups& before, const Wakeups& after) {
    double total = 0;
    for (const auto& [tid, thread] : after) total += cpuSince(before, tid, thread);
    return total;
}

// Threads that did not wake are left out, so a quiet name is absent from the map and not listed
// with 0.
std::map<std::string, double> wakeupsByName(const Wakeups& before, const Wakeups& after) {
    std::map<std::string, double> names;
    for (const auto& [tid, thread] : after)
        if (const double woke = wakeupsSince(before, tid, thread); woke > 0) names[thread.name] += woke;
    return names;
}

}  // namespace nimbra::bench
