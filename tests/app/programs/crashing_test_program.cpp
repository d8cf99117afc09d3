// A window-test program that passes its test and then fails as CRASH (an environment
// variable) says, for the guard's own test (test_program_guard_test.cpp): every test program
// is built with the same main.
#include <QTest>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

extern "C" void* __libc_malloc(std::size_t);
extern "C" void* __libc_calloc(std::size_t, std::size_t);
extern "C" void* __libc_realloc(void*, std::size_t);
extern "C" void __libc_free(void*);

namespace {

const std::string how = std::getenv("CRASH") ? std::getenv("CRASH") : "";

[[gnu::noinline]] void writeThroughNull() {
    static int* volatile nowhere = nullptr;
    *nowhere = 1;
}

// Whether the thread's signals are all blocked, as they are while a handler runs.
bool handlingASignal(pid_t thread) {
    std::ifstream status("/proc/self/task/" + std::to_string(thread) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("SigBlk:", 0) == 0) return line.find_first_not_of("0\t ", 7) != std::string::npos;
    return false;
}

// Writes into a block after freeing it, where the allocator keeps its list of free blocks,
// and then asks for a block that makes it walk that list: it finds the list broken and
// aborts with the heap's lock held.
[[gnu::noinline]] void breakTheHeap() {
    void* blocks[16];
    for (void*& block : blocks) block = std::malloc(24);
    for (void* block : blocks) std::free(block);
    static void* volatile freed = blocks[15];
    *static_cast<std::uintptr_t*>(freed) ^= 1;
    std::free(std::malloc(4000));
}

// While set, the heap is as a thread that broke it leaves it: its lock held, so any other
// allocation waits for ever.
std::atomic<bool> heapHeld{false};

void waitIfTheHeapIsHeld() {
    while (heapHeld.load()) std::this_thread::sleep_for(std::chrono::seconds(1));
}

}  // namespace

#if !defined(__SANITIZE_ADDRESS__)
extern "C" void* malloc(std::size_t size) {
    waitIfTheHeapIsHeld();
    return __libc_malloc(size);
}
extern "C" void* calloc(std::size_t count, std::size_t size) {
    waitIfTheHeapIsHeld();
    return __libc_calloc(count, size);
}
extern "C" void* realloc(void* block, std::size_t size) {
    waitIfTheHeapIsHeld();
    return __libc_realloc(block, size);
}
extern "C" void free(void* block) {
    waitIfTheHeapIsHeld();
    __libc_free(block);
}
#endif

class CrashingTestProgram : public QObject {
    Q_OBJECT

private slots:
    void passes() { QVERIFY(true); }
    void failsAsTold() {
        if (how == "in a test") writeThroughNull();
        if (how == "abort with the heap held") {
            heapHeld = true;
            std::abort();
        }
        if (how == "a broken heap") breakTheHeap();
        if (how == "runs on") std::this_thread::sleep_for(std::chrono::minutes(10));
        if (how == "at exit") std::atexit([] { writeThroughNull(); });
        if (how == "on another thread while exiting") {
            // The thread crashes, and the program goes on exiting while its crash is reported.
            std::atexit([] {
                static std::atomic<pid_t> crasher{0};
                std::thread([] {
                    crasher = ::gettid();
                    writeThroughNull();
                }).detach();
                while (crasher == 0 || !handlingASignal(crasher)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            });
        }
    }
};

QTEST_GUILESS_MAIN(CrashingTestProgram)
#include "crashing_test_program.moc"
