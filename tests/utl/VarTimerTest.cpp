#include "platform/ee/ClockControl.h"
#include "utl/VarTimer.h"
#include <gtest/gtest.h>

namespace {

void Wait(int ms) { ASSERT_TRUE(ClockAdvance(ClockMsToCycles(ms))); }

// Virtual time: every wait is exact, so the readings are too (to float rounding).
TEST(VarTimerTest, SpeedScalesRunningTime) {
    const struct {
        float speed;
        int waitMs;
        float expect;
    } cases[] = {{1.0f, 2000, 2000}, {0.5f, 2000, 1000}, {2.0f, 2000, 4000}, {0.0f, 500, 0}};
    for (auto &c : cases) {
        VarTimer t;
        t.SetSpeed(c.speed);
        EXPECT_EQ(t.Ms(), 0);
        t.Start();
        Wait(c.waitMs);
        EXPECT_NEAR(t.Ms(), c.expect, 0.01f) << c.speed;
        // Reading does not disturb it.
        EXPECT_NEAR(t.Ms(), c.expect, 0.01f) << c.speed;
        t.Stop();
        Wait(1000);
        EXPECT_NEAR(t.Ms(), c.expect, 0.01f) << "stopped at " << c.speed;
    }
}

TEST(VarTimerTest, SpeedChangesKeepBankedTime) {
    VarTimer t;
    t.SetSpeed(0.5f);
    t.Start();
    Wait(2000);
    EXPECT_NEAR(t.Ms(), 1000, 0.01f);
    t.SetSpeed(1.0f);
    EXPECT_NEAR(t.Ms(), 1000, 0.01f);
    Wait(300);
    EXPECT_NEAR(t.Ms(), 1300, 0.01f);
    t.SetSpeed(2.0f);
    Wait(100);
    EXPECT_NEAR(t.Ms(), 1500, 0.01f);
    // Stopped, a speed change only takes effect on the next run.
    t.Stop();
    t.SetSpeed(0.25f);
    EXPECT_NEAR(t.Ms(), 1500, 0.01f);
    t.Start();
    t.Start();
    Wait(400);
    EXPECT_NEAR(t.Ms(), 1600, 0.01f);
    t.Stop();
    EXPECT_FALSE(t.Running());
}

TEST(VarTimerTest, ResetSetsTheTime) {
    VarTimer running;
    running.SetSpeed(2.0f);
    running.Start();
    Wait(250);
    running.Reset(5000);
    EXPECT_TRUE(running.Running());
    Wait(100);
    EXPECT_NEAR(running.Ms(), 5200, 0.01f);

    VarTimer stopped;
    stopped.Start();
    Wait(100);
    stopped.Stop();
    stopped.Reset(42);
    EXPECT_FALSE(stopped.Running());
    Wait(100);
    EXPECT_NEAR(stopped.Ms(), 42, 0.001f);
}

// The 32-bit cycle counter wraps every 14.56 s: a clock read rarely must still hold every
// millisecond of a long song.
TEST(VarTimerTest, LongRunsUnreadKeepTheirTime) {
    VarTimer t;
    t.Start();
    Wait(60000);
    EXPECT_NEAR(t.Ms(), 60000, 0.01f);
    t.SetSpeed(0.5f);
    Wait(2 * 3600 * 1000);
    EXPECT_NEAR(t.PreciseMs(), 60000 + 3600 * 1000, 0.01);
    t.Stop();
    EXPECT_NEAR(t.PreciseMs(), 60000 + 3600 * 1000, 0.01);
}

}
