/*
 * Launches the outside programs that the integration tests talk to, either as a long-lived peer
 * owned by an object or as a one-off command whose output is returned. Both ways use pipes and
 * posix_spawnp, which looks a bare program name up in PATH, and hand on the test's own
 * environment. A peer reports settings such as its ports in its output; the constructor gathers
 * them before it returns, and value and port then only look them up. Input is written and its pipe
 * closed before output is read. A program that cannot be started raises std::runtime_error, but
 * exit statuses are not passed on.
 */
#pragma once
// A test peer run as a child process: started with an argument list, its KEY=VALUE output
// lines collected until READY=1, stopped by its pid when the object goes.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "../../support/Eventually.h"

extern char** environ;

namespace nimbra::testing {

class ChildProcess {
public:
    // Starts `argv`; when `waitForReady`, reads stdout until a READY=1 line (or the limit).
    // `input`, when given, is the whole of its standard input.
    explicit ChildProcess(std::vector<std::string> argv, bool waitForReady = true,
                          std::chrono::milliseconds limit = hangGuard, const std::string& input = {}) {
        int out[2], in[2] = {-1, -1};
        // O_CLOEXEC keeps these descriptors out of every spawned program; the copies made by dup2
        // below lose the flag and so survive as its stdin and stdout. A child that inherited the
        // write end of its own input would never see that input end.
        if (pipe2(out, O_CLOEXEC) != 0 || (!input.empty() && pipe2(in, O_CLOEXEC) != 0))
            throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        if (!input.empty()) posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        std::vector<char*> args;
        // These pointers refer to the strings in argv, which must stay unchanged until the spawn
        // has been made. The list itself has to end in a null pointer.
        for (auto& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        const int rc = posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // The parent gives up its copy of the write end; otherwise read would never report end of
        // file after the child exits.
        close(out[1]);
        if (!input.empty()) close(in[0]);
        if (rc != 0) {
            close(out[0]);
            if (!input.empty()) close(in[1]);
            throw std::runtime_error("could not start " + argv[0]);
        }
        if (!input.empty()) {
            (void)!write(in[1], input.data(), input.size());
            close(in[1]);
        }
        output_ = out[0];
        if (waitForReady) readUntilReady(limit);
    }
    // Asks with SIGTERM first and polls up to 50 times, 100 ms apart, so a peer has about 5
    // seconds to end by itself. After that SIGKILL is sent and the wait blocks until the process
    // is reaped, leaving no zombie.
    ~ChildProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status;
            for (int i = 0; i < 50; ++i) {
                if (waitpid(pid_, &status, WNOHANG) == pid_) {
                    pid_ = 0;
                    break;
                }
                usleep(100 * 1000);
            }
            if (pid_ > 0) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
            }
        }
        if (output_ >= 0) close(output_);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Sends the process a signal: a scripted peer may change its behaviour on one.
    void signal(int number) {
        // The guard matters: kill with pid 0 would signal the test's whole process group.
        if (pid_ > 0) ::kill(pid_, number);
    }

    // Ends the process as a crash would: it gets no chance to tidy anything up.
    void killAbruptly() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        int status;
        waitpid(pid_, &status, 0);
        // Once reaped, the pid may be given to another process, so it is cleared to keep the
        // destructor from signalling it.
        pid_ = 0;
    }

    // An unreported key throws, so a missing port ends the test with the key's name instead of a
    // connection to a wrong place.
    const std::string& value(const std::string& key) const {
        auto it = values_.find(key);
        if (it == values_.end()) throw std::runtime_error("the test peer did not report " + key);
        return it->second;
    }
    int port(const std::string& key) const { return std::stoi(value(key)); }

private:
    void readUntilReady(std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        // Holds an unfinished line between reads: "PORT=80" followed by "81\n" is stored as 8081,
        // not as 80.
        std::string pending;
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{output_, POLLIN, 0};
            // Waits in slices of 200 ms so that the deadline is checked even when the peer prints
            // nothing.
            if (poll(&p, 1, 200) <= 0) continue;
            char buffer[1024];
            ssize_t n = read(output_, buffer, sizeof buffer);
            if (n <= 0) break;
            pending.append(buffer, static_cast<std::size_t>(n));
            std::size_t end;
            while ((end = pending.find('\n')) != std::string::npos) {
                std::string line = pending.substr(0, end);
                pending.erase(0, end + 1);
                // Splits at the first '=', so "A=b=c" gives key A and value "b=c". A repeated key
                // keeps its last value, and a line without '=' is skipped.
                if (auto eq = line.find('='); eq != std::string::npos) values_[line.substr(0, eq)] = line.substr(eq + 1);
                if (line == "READY=1") return;
            }
        }
        throw std::runtime_error("the test peer did not become ready");
    }

    pid_t pid_ = 0;
    int output_ = -1;
    std::map<std::string, std::string> values_;
};

// A file that cannot be opened reads as an empty string, so a log that does not exist yet counts
// as having no entries.
inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::filesystem::path makeTempDir(const std::string& stem) {
    std::string pattern = (std::filesystem::temp_directory_path() / (stem + "-XXXXXX")).string();
    // mkdtemp creates the directory and writes its final name over the six X characters, which is
    // why it needs a writable string.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
    return pattern;
}

// Runs a shell-free command and returns its standard output.
inline std::string runCommand(std::vector<std::string> argv, const std::string& input = {}) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    pid_t pid;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    if (rc != 0) throw std::runtime_error("could not run " + argv[0]);
    if (!input.empty()) (void)!write(in[1], input.data(), input.size());
    // Closed even when there was no input: a command that reads to the end of its input would
    // otherwise wait for ever, and so would the read loop below.
    close(in[1]);
    std::string result;
    char buffer[4096];
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0) result.append(buffer, static_cast<std::size_t>(n));
    close(out[0]);
    int status;
    // Reaps the child. Its status is dropped, so a caller can tell a failed command only by its
    // output.
    waitpid(pid, &status, 0);
    return result;
}

}  // namespace nimbra::testing
