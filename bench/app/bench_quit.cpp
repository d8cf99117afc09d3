// How long the app itself takes to end after SIGTERM (logout, shutdown, `kill`; Quit from
// the menu ends the same way): the real program, drawn offscreen, with an account on a
// local Dovecot, asked to quit while its sessions connect and sign in, and once they idle.
// With --hog a process spins on every core meanwhile. The password lives in the keyring,
// so it runs inside a throwaway one:
//
//   scripts/test-servers/keyring-session bench_quit [--hog] [--launches N] [work directory]
//
// Prints figures beside their goals (2 s on a quiet machine, 3 s with every core busy);
// never fails.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CpuHog.h"
#include "RealMailbox.h"
#include "accounts/Keychain.h"

namespace fs = std::filesystem;
using namespace nimbra;
using namespace nimbra::bench;

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Starts the app with its data, settings and caches in `work`; the session bus (and with it
// the keyring) is this process's.
pid_t launch(const fs::path& work) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    const auto put = [](const char* name, const fs::path& value) { setenv(name, value.c_str(), 1); };
    put("XDG_CONFIG_HOME", work / "config");
    put("XDG_CACHE_HOME", work / "cache");
    put("NIMBRA_DATA_DIR", work / "store");
    put("SSL_CERT_FILE", work / "ca-bundle.pem");
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    const std::string log = (work / "app.log").string();
    if (FILE* out = std::freopen(log.c_str(), "a", stderr)) static_cast<void>(out);
    execl(TANDOR_APP, TANDOR_APP, static_cast<char*>(nullptr));
    _exit(127);
}

// Seconds from SIGTERM until the process has ended; a negative figure when it had not
// ended after a minute (it is then killed).
double quitTime(pid_t pid) {
    const auto start = Clock::now();
    kill(pid, SIGTERM);
    while (since(start) < 60) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return since(start);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

void row(const char* name, std::vector<double> times, double goal) {
    if (times.empty()) return;
    std::sort(times.begin(), times.end());
    const bool hung = times.front() < 0;
    std::printf("%-34s median %5.2f s   worst %5.2f s   goal %.0f s%s\n", name, times[times.size() / 2], times.back(),
                goal, hung ? "   (a launch did not end within a minute)" : times.back() > goal ? "   (over)" : "");
}

}  // namespace

int main(int argc, char** argv) {
    bool hog = false;
    int launches = 3;
    fs::path work;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--hog") hog = true;
        else if (arg == "--launches" && i + 1 < argc) launches = std::max(1, std::atoi(argv[++i]));
        else work = arg;
    }
    if (work.empty()) work = fs::temp_directory_path() / ("tandor-bench-quit-" + std::to_string(getpid()));
    fs::create_directories(work);
    for (const char* folder : {"config", "cache", "store"}) fs::create_directories(work / folder);

    RealServer server(work / "dovecot");
    const auto address = readRealServer(work / "dovecot");
    if (!server.running() || !address) {
        std::fprintf(stderr, "the local Dovecot did not start (see %s)\n", (work / "dovecot").c_str());
        return 1;
    }
    writeRealMaildir(server.maildir(), 2000, 4);
    saveRealAccount(work / "store", *address);
    try {
        Keychain keychain = Keychain::system();
        keepRealPassword(keychain);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "no keyring to keep the password in (%s): run inside keyring-session\n", e.what());
        return 1;
    }
    {
        std::ofstream bundle(work / "ca-bundle.pem", std::ios::binary);
        bundle << std::ifstream("/etc/ssl/certs/ca-certificates.crt", std::ios::binary).rdbuf();
        bundle << std::ifstream(address->caFile, std::ios::binary).rdbuf();
    }

    // The first launch syncs the account; it is not measured.
    {
        const pid_t first = launch(work);
        std::this_thread::sleep_for(std::chrono::seconds(40));
        quitTime(first);
    }

    std::unique_ptr<CpuHog> spinning;
    if (hog) spinning = std::make_unique<CpuHog>();
    std::printf("Quitting the app (SIGTERM until the process has ended), %d launches%s\n", launches,
                hog ? ", every core busy" : "");
    // While the sessions connect and sign in: the window shows the lists, the mail engine
    // starts after the first frame.
    std::map<std::string, std::vector<double>> figures;
    const std::pair<const char*, double> moments[] = {{"while connecting (2 s after launch)", 2},
                                                      {"idle (30 s after launch)", 30}};
    for (int i = 0; i < launches; ++i)
        for (const auto& [name, after] : moments) {
            const pid_t pid = launch(work);
            std::this_thread::sleep_for(std::chrono::duration<double>(after));
            figures[name].push_back(quitTime(pid));
        }
    const double goal = hog ? 3 : 2;
    for (const auto& [name, after] : moments) row(name, figures[name], goal);
    return 0;
}
