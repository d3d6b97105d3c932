#include "platform/ee/Arena.h"
#include "platform/ee/ProgramImage.h"
#include <cstdint>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

int gData = 1;

// The arena's fixed addresses: the main memory, its uncached view and the scratchpad.
bool MeetsTheArena(uintptr_t from, uintptr_t to) {
    const uintptr_t ranges[][2] = {
        {kArenaBase, kArenaBase + kArenaMaxSize},
        {kArenaBase + kUncachedOffset, kArenaBase + kUncachedOffset + kArenaMaxSize},
        {kScratchpadBase, kScratchpadBase + kScratchpadSize},
    };
    for (const auto &r : ranges) {
        if (from < r[1] && to > r[0]) return true;
    }
    return false;
}

// The program is linked at a fixed place above the arena's highest address (and below 2 GB, for
// its fixed addresses), so neither its image nor the heap that grows from its end, which the
// host starts up to 1 GB past it, can meet the arena.
TEST(ProgramPlacementTest, TheProgramAndItsHeapStayClearOfTheArena) {
    EXPECT_EQ(ProgramImageBias(), 0ul) << "a position-independent program";
    uintptr_t code = (uintptr_t)&MeetsTheArena;
    uintptr_t data = (uintptr_t)&gData;
    uintptr_t brk = (uintptr_t)sbrk(0);
    for (uintptr_t at : {code, data, brk}) {
        EXPECT_GE(at, (uintptr_t)kScratchpadBase + kScratchpadSize) << std::hex << at;
    }
    EXPECT_LT(code, (uintptr_t)1 << 31);
    EXPECT_LT(data, (uintptr_t)1 << 31);
    EXPECT_FALSE(MeetsTheArena(code, brk));
}

} // namespace
