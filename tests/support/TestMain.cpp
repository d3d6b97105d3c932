#include "os/Debug.h"
#include "utl/Symbol.h"
#include <gtest/gtest.h>

int main(int argc, char **argv) {
    testing::InitGoogleTest(&argc, argv);
    Symbol::PreInit(112000, 16000);
    // A fatal failure in a test must come back to the test, not end the runner.
    Debug::SetExitThrows(true);
    return RUN_ALL_TESTS();
}
