#pragma once
// Every app test sees this before its own includes (the build passes it with -include): the
// main that QTEST_MAIN and its kin write guards the program first (a crash, even after the
// last test, fails the run with a report; a long run says where it waits), and a main of a
// test's own calls guardQtTestProgram first. Qt's own crash handler is left off: it
// allocates, and forks a debugger, in the crashing thread, so a crash that broke the heap
// hangs it, and the program's other threads may meanwhile exit with success.
#include <QtTest/qtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "../../support/TestProgramGuard.h"

namespace nimbra::app::testing {

// The test function running now and its row; read by the guard from a signal handler, so
// it only copies the names Qt keeps.
inline void copyRunningQtTest(char* out, std::size_t size) {
    nimbra::testing::appendText(out, size, QTest::currentTestFunction());
    if (const char* row = QTest::currentTestFunction() ? QTest::currentDataTag() : nullptr) {
        nimbra::testing::appendText(out, size, "(\"");
        nimbra::testing::appendText(out, size, row);
        nimbra::testing::appendText(out, size, "\")");
    }
}

// Guards the program and hands Qt's test runner -nocrashhandler with the rest of the
// arguments: call first in main, before the application is made.
inline void guardQtTestProgram(int& argc, char**& argv) {
    nimbra::testing::guardTestProgram(argc > 0 ? argv[0] : nullptr, copyRunningQtTest);
    static char noCrashHandler[] = "-nocrashhandler";
    static std::vector<char*> arguments;
    arguments.assign(argv, argv + argc);
    if (std::none_of(arguments.begin(), arguments.end(),
                     [](const char* argument) { return std::strcmp(argument, noCrashHandler) == 0; }))
        arguments.insert(arguments.begin() + (argc > 0 ? 1 : 0), noCrashHandler);
    arguments.push_back(nullptr);
    argc = static_cast<int>(arguments.size()) - 1;
    argv = arguments.data();
}

}  // namespace nimbra::app::testing

// Qt's test mains are all written by this macro (Qt 6.4); should it go, the guard must find
// another way in.
#ifndef QTEST_MAIN_WRAPPER
#error "QTEST_MAIN_WRAPPER is gone: the test programs' guard needs another way into their main"
#endif
#undef QTEST_MAIN_WRAPPER
#define QTEST_MAIN_WRAPPER(TestObject, ...)                                  \
    int main(int argc, char* argv[]) {                                       \
        ::nimbra::app::testing::guardQtTestProgram(argc, argv);              \
        QT_PREPEND_NAMESPACE(QTest::Internal::callInitMain)<TestObject>();   \
        __VA_ARGS__                                                          \
        TestObject tc;                                                       \
        QTEST_SET_MAIN_SOURCE_PATH                                           \
        return QTest::qExec(&tc, argc, argv);                                \
    }
