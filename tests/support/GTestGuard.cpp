#include "GTestGuard.h"

#include <gtest/gtest.h>

#include <atomic>

#include "TestProgramGuard.h"

namespace nimbra::testing {
namespace {

// The name of the test running now, kept where a crash handler can copy it: written into
// the buffer not on show, then shown.
char names[2][512];
std::atomic<const char*> running{nullptr};

class RunningTestKeeper : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo& test) override {
        char* name = names[running.load() == names[0] ? 1 : 0];
        name[0] = '\0';
        appendText(name, sizeof names[0], test.test_suite_name());
        appendText(name, sizeof names[0], ".");
        appendText(name, sizeof names[0], test.name());
        running.store(name);
    }
    void OnTestEnd(const ::testing::TestInfo&) override { running.store(nullptr); }
};

void copyRunningTest(char* out, std::size_t size) { appendText(out, size, running.load()); }

}  // namespace

void guardGTestProgram(const char* programPath) {
    guardTestProgram(programPath, copyRunningTest);
    ::testing::UnitTest::GetInstance()->listeners().Append(new RunningTestKeeper);
}

}  // namespace nimbra::testing
