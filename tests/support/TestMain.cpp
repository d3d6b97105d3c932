#include "obj/Data.h"
#include "obj/DataFile.h"
#include "os/Debug.h"
#include "os/MemConfig.h"
#include "os/System.h"
#include "utl/Mem.h"
#include "utl/Symbol.h"
#include <cstring>
#include <gtest/gtest.h>

GTEST_DECLARE_bool_(death_test_use_fork);

namespace {

// The heaps every test runs on, as the game's start-up builds them. No debug fill: each test
// is its own process and filling the arena would cost more than the test.
const char kTestMem[] = "(mem (check_consistency 0) (enable_tracking 0) (disable_mgr 0)"
                        " (ps2_clamp_32 0) (track_stl 0) (pool (big_hunk 262144))"
                        " (arena_size 100663296) (heaps (main (size 96000000))))";

bool IsDeathTestChild(int argc, char **argv) {
    for (int i = 1; i < argc; i++) {
        if (strncmp(argv[i], "--gtest_internal_run_death_test", 31) == 0) return true;
    }
    return false;
}

} // namespace

int main(int argc, char **argv) {
    // A death-test child starts with no heaps, so start-up itself can be checked there.
    bool child = IsDeathTestChild(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    // A raw clone would share the memory arena with the parent until the exec.
    GTEST_FLAG_SET(death_test_use_fork, true);
    Symbol::PreInit(112000, 16000);
    // A fatal failure in a test must come back to the test, not end the runner.
    Debug::SetExitThrows(true);
    if (!child) {
        DataArray *config = DataReadString(kTestMem);
        SetSystemConfig(config);
        config->Release();
        MemInit();
        SetSystemConfig(nullptr);
    }
    return RUN_ALL_TESTS();
}
