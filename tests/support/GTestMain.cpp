// The entry point of the GoogleTest programs that bring no main of their own.
#include <gtest/gtest.h>

#include "GTestGuard.h"

int main(int argc, char** argv) {
    nimbra::testing::guardGTestProgram(argv[0]);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
