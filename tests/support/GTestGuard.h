#pragma once
// Guards a GoogleTest program (TestProgramGuard.h) and keeps the name of the test running
// where the guard's reports read it. Call first in main.
namespace nimbra::testing {

void guardGTestProgram(const char* programPath);

}  // namespace nimbra::testing
