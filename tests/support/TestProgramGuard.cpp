#include "TestProgramGuard.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <thread>

#if defined(__SANITIZE_ADDRESS__)
// Whether AddressSanitizer has begun reporting an error; the reporting thread ends the
// program once its report is written.
extern "C" int __asan_report_present();
#endif

extern char** environ;

namespace nimbra::testing {

void appendText(char* out, std::size_t size, const char* from) {
    if (size == 0 || !from) return;
    std::size_t at = 0;
    while (at + 1 < size && out[at]) ++at;
    while (at + 1 < size && *from) out[at++] = *from++;
    out[at] = '\0';
}

namespace {

// Everything a crash report uses is made before any crash: a handler may not allocate, since
// the heap may be what broke (and its lock held by the thread that broke it).
struct Report {
    char program[256] = "test program";
    RunningTestName runningTest = nullptr;
    // gdb attached to this process, writing every thread's stack to standard error, and
    // ended after a minute should it hang: by `timeout`, since gdb stops every thread of
    // this one while it looks.
    char timeout[32] = "/usr/bin/timeout";
    char gdb[32] = "/usr/bin/gdb";
    char pid[24] = "";
    char* arguments[16] = {};
    posix_spawn_file_actions_t files{};
    // gdb learns of its stops by signals: it must not inherit a handler's blocked ones.
    posix_spawnattr_t attributes{};
    bool canDumpStacks = false;
};
Report report;

// The signal of the first thread that crashed; once set, the program ends by that signal.
std::atomic<int> crashing{0};

void say(const char* text) {
    std::size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t written = ::write(STDERR_FILENO, text, left);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        text += written;
        left -= static_cast<std::size_t>(written);
    }
}

void sayRunningTest() {
    char name[512] = "";
    if (report.runningTest) report.runningTest(name, sizeof name);
    say(name[0] ? name : "no test (before the first or after the last)");
}

void sayNumber(long value) {
    char digits[24];
    int at = sizeof digits - 1;
    digits[at] = '\0';
    do {
        digits[--at] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0 && at > 0);
    say(digits + at);
}

// Prints the stack of every thread of this process through gdb.
void dumpStacks() {
    if (!report.canDumpStacks) {
        say("(gdb is not installed: no stacks)\n");
        return;
    }
    pid_t child = 0;
    if (posix_spawn(&child, report.timeout, &report.files, &report.attributes, report.arguments, environ) != 0) {
        say("(gdb did not start: no stacks)\n");
        return;
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 124) say("(gdb took a minute: stopped)\n");
}

const char* describe(int signal) {
    switch (signal) {
    case SIGSEGV: return "SIGSEGV, a read or write of memory it does not own";
    case SIGBUS: return "SIGBUS, a bad memory access";
    case SIGABRT: return "SIGABRT, an abort";
    case SIGFPE: return "SIGFPE, an arithmetic fault";
    case SIGILL: return "SIGILL, an illegal instruction";
    default: return "a fatal signal";
    }
}

extern "C" void onCrash(int signal) {
    int none = 0;
    if (!crashing.compare_exchange_strong(none, signal)) {
        // Another thread is reporting its crash and will end the program.
        for (;;) ::pause();
    }
    say("\n*** ");
    say(report.program);
    say(" crashed: ");
    say(describe(signal));
    say(", in ");
    sayRunningTest();
    say(" ***\nThe crashing thread:\n");
    void* frames[64];
    ::backtrace_symbols_fd(frames, ::backtrace(frames, 64), STDERR_FILENO);
    say("Every thread:\n");
    dumpStacks();
    say("*** end of the crash report ***\n");
    // Ends the program by the same signal once this handler returns (or the fault repeats).
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    ::sigaction(signal, &fallback, nullptr);
    ::raise(signal);
}

// The program's exit waits while a crash or a sanitizer's error is being reported on
// another thread, so it cannot end with success meanwhile: the reporting thread ends it.
void holdExitWhileACrashIsReported() {
    for (;;) {
        bool reporting = crashing.load() != 0;
#if defined(__SANITIZE_ADDRESS__)
        reporting = reporting || __asan_report_present();
#endif
        if (!reporting) return;
        ::pause();
    }
}

void prepareStackDump() {
    // A child may attach to its parent only when allowed (where the kernel restricts it).
    ::prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
    std::snprintf(report.pid, sizeof report.pid, "%d", static_cast<int>(::getpid()));
    static char kill[] = "-s", signal[] = "KILL", minute[] = "60", nx[] = "-nx", batch[] = "-batch", iex[] = "-iex",
                offline[] = "set debuginfod enabled off", ex[] = "-ex", allThreads[] = "thread apply all bt",
                attach[] = "-p";
    char* arguments[] = {report.timeout, kill, signal, minute, report.gdb, nx, batch, iex, offline,
                         ex, allThreads, attach, report.pid, nullptr};
    static_assert(std::size(arguments) <= std::size(Report{}.arguments));
    std::copy(std::begin(arguments), std::end(arguments), report.arguments);
    // gdb's stacks go to standard error with the rest of the report; its own chatter nowhere.
    posix_spawn_file_actions_init(&report.files);
    posix_spawn_file_actions_adddup2(&report.files, STDERR_FILENO, STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&report.files, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&report.files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    sigset_t none, every;
    ::sigemptyset(&none);
    ::sigfillset(&every);
    posix_spawnattr_init(&report.attributes);
    posix_spawnattr_setsigmask(&report.attributes, &none);
    posix_spawnattr_setsigdefault(&report.attributes, &every);
    posix_spawnattr_setflags(&report.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    report.canDumpStacks = ::access(report.timeout, X_OK) == 0 && ::access(report.gdb, X_OK) == 0;
}

void installCrashHandlers() {
    // A stack of its own, so that a thread whose stack overflowed can still report.
    static char alternateStack[1 << 16];
    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    ::sigaltstack(&stack, nullptr);
    // The first backtrace loads the unwinder, which allocates: done now, not in a crash.
    void* frame = nullptr;
    ::backtrace(&frame, 1);
    struct sigaction action {};
    action.sa_handler = onCrash;
    action.sa_flags = SA_ONSTACK;
    ::sigfillset(&action.sa_mask);
    // AddressSanitizer reports bad memory accesses itself, with where the memory came from.
#if defined(__SANITIZE_ADDRESS__)
    const int signals[] = {SIGABRT};
#else
    const int signals[] = {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL};
#endif
    for (const int signal : signals) ::sigaction(signal, &action, nullptr);
}

// Reports once, when five sixths of the time limit have passed: the rest leaves the report
// time to be written before the test is ended.
void watchTheTimeLimit() {
    const char* limit = std::getenv("TANDOR_TEST_TIME_LIMIT");
    const long seconds = limit ? std::strtol(limit, nullptr, 10) : 0;
    if (seconds <= 0) return;
    std::thread([seconds] {
        std::this_thread::sleep_for(std::chrono::seconds(seconds * 5 / 6));
        say("\n*** ");
        say(report.program);
        say(" is still running after ");
        sayNumber(seconds * 5 / 6);
        say(" s of its ");
        sayNumber(seconds);
        say(" s limit, in ");
        sayRunningTest();
        say(". Where each thread is:\n");
        dumpStacks();
        say("*** end of the report of a long run ***\n");
    }).detach();
}

}  // namespace

void guardTestProgram(const char* programPath, RunningTestName runningTest) {
    const char* slash = programPath ? std::strrchr(programPath, '/') : nullptr;
    if (programPath) std::snprintf(report.program, sizeof report.program, "%s", slash ? slash + 1 : programPath);
    report.runningTest = runningTest;
    prepareStackDump();
    installCrashHandlers();
    std::atexit(holdExitWhileACrashIsReported);
    watchTheTimeLimit();
}

}  // namespace nimbra::testing
