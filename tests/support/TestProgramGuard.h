#pragma once
// What every test program sets up before its first test, so that a run fails only on a
// fault and says which:
// - A crash, in any thread and at any time (after the last test too, while the program
//   exits), ends the program by its signal, after a line that names it and the test that
//   was running and the stacks of the program's threads. A crash never reads as success:
//   the program cannot finish exiting while another thread is still reporting its crash.
//   Nothing in the report allocates memory, so a heap found broken cannot hang it.
// - A program still running shortly before its time limit (TANDOR_TEST_TIME_LIMIT, in
//   seconds, which the build gives each test beside its ctest limit) prints the test it is
//   in and where each of its threads waits, once, and runs on.
#include <cstddef>

namespace nimbra::testing {

// Writes the name of the test running now into `out` (at most `size` bytes, ended by a
// zero). It is called from a signal handler: it may only copy bytes.
using RunningTestName = void (*)(char* out, std::size_t size);

// Installs the guard for the rest of the program's life; call it once, first thing in main.
void guardTestProgram(const char* programPath, RunningTestName runningTest);

// Copies `from` to the end of the text in `out` as far as `size` allows; safe in a signal
// handler. For RunningTestName functions.
void appendText(char* out, std::size_t size, const char* from);

}  // namespace nimbra::testing
