#include "platform/ee/ClockControl.h"
#include "platform/ee/Timer0Control.h"
#include "platform/gs/Regs.h"
#include <gtest/gtest.h>

namespace {

class Timer0Test : public testing::Test {
protected:
    void SetUp() override { Timer0Reset(); }
    void TearDown() override { Timer0Reset(); }
    // Starts counting from 0 with the given mode bits.
    void Start(uint32_t mode, uint32_t comp = 0) {
        Timer0Write(T0_COMP, comp);
        Timer0Write(T0_COUNT, 0);
        Timer0Write(T0_MODE, mode | T_MODE_CUE);
    }
};

TEST_F(Timer0Test, CountsTheBusClockOrItsDivisionsOrTheLines) {
    struct Case {
        const char *name;
        uint32_t clks;
        uint64_t cycles;
        uint32_t count;
    } cases[] = {
        {"bus clock", T_MODE_CLKS_BUS, 5255 * 2, 5255},
        {"bus clock / 16", T_MODE_CLKS_BUS16, 32 * 100, 100},
        {"bus clock / 256", T_MODE_CLKS_BUS256, 512 * 7, 7},
        // 12 NTSC lines of 286 / 4.5 MHz.
        {"horizontal blanks", T_MODE_CLKS_HBLNK, kEeClockHz * 286 * 12 / 4500000 + 300, 12},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Whole ticks from here on.
        ClockAdvance(4096 - ClockCycles() % 4096);
        Start(c.clks);
        ClockAdvance(c.cycles);
        EXPECT_EQ(Timer0Read(T0_COUNT), c.count);
    }
}

TEST_F(Timer0Test, ZretWrapsAtTheCompareValueAndTheFlagsClearByWritingOne) {
    ClockAdvance(2 - ClockCycles() % 2);
    Start(T_MODE_ZRET, 100);
    ClockAdvance(250 * 2);
    // Cleared as it reaches 100: a round of 100 ticks.
    EXPECT_EQ(Timer0Read(T0_COUNT), 250u % 100);
    EXPECT_TRUE(Timer0Read(T0_MODE) & T_MODE_EQUF);
    EXPECT_FALSE(Timer0Read(T0_MODE) & T_MODE_OVFF);
    Timer0Write(T0_MODE, (Timer0Read(T0_MODE) & 0x3FF) | T_MODE_EQUF);
    EXPECT_FALSE(Timer0Read(T0_MODE) & T_MODE_EQUF);
    // Without ZRET the count runs on to 0xFFFF and overflows.
    Start(0, 100);
    ClockAdvance(0x10005 * 2);
    EXPECT_EQ(Timer0Read(T0_COUNT), 5u);
    EXPECT_TRUE(Timer0Read(T0_MODE) & T_MODE_OVFF);
    EXPECT_TRUE(Timer0Read(T0_MODE) & T_MODE_EQUF);
}

TEST_F(Timer0Test, StoppedItHoldsAndAReadThroughTheAccessorMovesTime) {
    Start(T_MODE_CLKS_BUS);
    ClockAdvance(200);
    Timer0Write(T0_MODE, T_MODE_CLKS_BUS);
    uint32_t held = Timer0Read(T0_COUNT);
    ClockAdvance(1000);
    EXPECT_EQ(Timer0Read(T0_COUNT), held);
    // The renderer's late-frame wait: count to 0x1487 on the bus clock; each read takes time.
    RegWrite(T0_MODE, 0x80);
    RegWrite(T0_COUNT, 0);
    uint64_t start = ClockCycles();
    int reads = 0;
    while (RegRead(T0_COUNT) < 0x1487) reads++;
    EXPECT_LT(reads, 10);
    EXPECT_GE(ClockCycles() - start, 0x1487u * 2);
}

}
