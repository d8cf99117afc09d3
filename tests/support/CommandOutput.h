#pragma once
// What a shell command writes to its standard output, for tests that drive other programs
// (the test servers' tools, sqlite3, the Python readers the tests compare with).
#include <cstdio>
#include <string>

namespace nimbra::testing {

struct CommandRun {
    std::string output;
    int status = -1;  // as pclose(3) gives it; -1 when the command could not be started
};

inline CommandRun runCommand(const std::string& command) {
    CommandRun run;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.output.append(buffer, n);
    run.status = ::pclose(pipe);
    return run;
}

inline std::string commandOutput(const std::string& command) { return runCommand(command).output; }

}  // namespace nimbra::testing
