// The profiling accumulator over a clock the test moves by hand.
#include "MemTestHeaps.h"
#include "os/Timer.h"
#include "utl/Profiler.h"

namespace {

// The time in milliseconds. It is not reset between tests, which is fine because only the
// differences between Start and Stop count.
double gNow = 0;
double FakeClock() { return gNow; }

class ProfilerTest : public testing::Test {
protected:
    void SetUp() override { ProfilerTimer::SetClock(FakeClock); }
    // Takes the fake clock out again, so that later tests do not measure with it.
    void TearDown() override { ProfilerTimer::SetClock(nullptr); }
    void Run(Profiler &p, double ms) {
        p.Start();
        gNow += ms;
        p.Stop();
    }
};

TEST_F(ProfilerTest, ReportsEveryNRuns) {
    CaptureDebug out;
    Profiler p("load", 3);
    Run(p, 1);
    Run(p, 2);
    EXPECT_EQ(out.Text(), "");
    Run(p, 6);
    EXPECT_EQ(out.Text(), "load: min 1.00ms max 6.00ms mean 3.00ms\n");
    // The next report starts afresh.
    out.Clear();
    // Had the earlier runs been kept, the minimum would still be 1.
    Run(p, 4);
    Run(p, 4);
    Run(p, 4);
    EXPECT_EQ(out.Text(), "load: min 4.00ms max 4.00ms mean 4.00ms\n");
}

TEST_F(ProfilerTest, SingleRunReportsItsDuration) {
    CaptureDebug out;
    Profiler p("game_panel_load", 1);
    Run(p, 2500);
    Run(p, 0.5);
    // With a period of one, each run prints its plain duration instead of min, max and mean.
    EXPECT_EQ(out.Text(), "game_panel_load: 2.50s\ngame_panel_load: 500.00us\n");
}

TEST_F(ProfilerTest, TimeIsWrittenInItsBestUnit) {
    struct Case {
        float mMs;
        const char *mText;
    } cases[] = {{0.0005f, "500.00ns"}, {0.25f, "250.00us"}, {12.5f, "12.50ms"},
                 {999.0f, "999.00ms"}, {2500.0f, "2.50s"}};
    // The unit changes with the size: 999 ms stays in milliseconds, while 2500 ms becomes 2.50s.
    for (const Case &c : cases) EXPECT_STREQ(FormatTime(c.mMs), c.mText) << c.mMs;
}

} // namespace
