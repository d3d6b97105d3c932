/*
 * Checks a timer that counts clock cycles, then the named timers that a configuration declares and
 * scripts read. The tests move the clock by hand, so most of them can expect exact cycle counts.
 * The plain timer tests need only a local object. The named ones need the data system up before
 * any text is parsed, and they share one static list of timers, which is cleared before the data
 * system goes down.
 */
#include "obj/Data.h"
#include "obj/DataFile.h"
#include "obj/DataUtl.h"
#include "obj/AutoTimer.h"
#include "os/Debug.h"
#include "os/System.h"
#include "os/Timer.h"
#include "platform/ee/ClockControl.h"
#include "support/Failure.h"
#include "utl/MakeString.h"
#include "utl/Str.h"
#include <gtest/gtest.h>
#include <string>

namespace {

const uint64_t kCyclesPerMs = 294912;

TEST(TimerTest, NestedStartsCountTheOutermostIntervalOnly) {
    Timer t;
    t.Start();
    ClockAdvance(100);
    t.Start();
    // The inner pair neither adds its own 50 cycles nor ends the outer interval, which comes to
    // 100 + 50 + 25 = 175.
    ClockAdvance(50);
    t.Stop();
    EXPECT_EQ(t.Cycles(), 0u) << "the inner stop adds nothing";
    ClockAdvance(25);
    t.Stop();
    EXPECT_EQ(t.Cycles(), 175u);
    // A stop too many changes nothing.
    t.Stop();
    ClockAdvance(10);
    // Running is a nesting depth, and the surplus stop leaves it at 0 instead of taking it below.
    EXPECT_EQ(t.Running(), 0);
    EXPECT_EQ(t.Cycles(), 175u);
}

TEST(TimerTest, ResetStopsARunningTimerWithoutCountingItsInterval) {
    Timer t;
    t.Start();
    ClockAdvance(3 * kCyclesPerMs);
    t.Stop();
    t.Start();
    ClockAdvance(kCyclesPerMs);
    // The finished 3 ms become the last time, while the 1 ms still running is dropped. The later
    // Stop finds no open interval and adds nothing.
    t.Reset();
    EXPECT_FLOAT_EQ(t.LastMs(), 3.0f);
    EXPECT_EQ(t.Running(), 0);
    EXPECT_EQ(t.Cycles(), 0u);
    EXPECT_EQ(t.Frame(), 1);
    t.Stop();
    EXPECT_EQ(t.Cycles(), 0u);
}

TEST(TimerTest, SplitReadsARunningTimerAndPauseHoldsIt) {
    Timer t;
    t.Start();
    ClockAdvance(2 * kCyclesPerMs);
    // Reading the split leaves the timer running. The 5 ms between Pause and Resume are left out,
    // so the total is 2 + 1 = 3 ms.
    EXPECT_FLOAT_EQ(t.SplitMs(), 2.0f);
    EXPECT_EQ(t.Running(), 1);
    t.Pause();
    ClockAdvance(5 * kCyclesPerMs);
    t.Resume();
    ClockAdvance(kCyclesPerMs);
    t.Stop();
    EXPECT_FLOAT_EQ(t.Ms(), 3.0f);
}

TEST(TimerTest, MillisecondsWeighTheHighWordByTwoToTheThirtyTwoLessOne) {
    Timer t;
    // Two intervals of 2^31 make the sum 2^32, that is a high word of 1 and a low word of 0. A
    // single interval that long would bring a 32-bit counter back to its starting value.
    for (int i = 0; i < 2; i++) {
        t.Start();
        ClockAdvance(1ull << 31);
        t.Stop();
    }
    EXPECT_EQ(t.Cycles(), 1ull << 32);
    EXPECT_FLOAT_EQ(t.Ms(), (float)(4294967295.0 / 294912.0));
    TimerPreInit();
    EXPECT_DOUBLE_EQ(Timer::sDoubleCycles2Ms, 1.0 / 294912.0);
    EXPECT_FLOAT_EQ(Timer::sLowCycles2Ms, (float)(1.0 / 294912.0));
}

TEST(TimerTest, AnIntervalAcrossTheCounterWrapCounts) {
    uint64_t toWrap = (1ull << 32) - (ClockCycles() & 0xFFFFFFFFull);
    // Starts 40 cycles short of the wrap and stops 60 past it. The low word ends smaller than it
    // began, and the unsigned difference is still 100.
    ClockAdvance(toWrap - 40);
    Timer t;
    t.Start();
    ClockAdvance(100);
    t.Stop();
    EXPECT_EQ(t.Cycles(), 100u);
}

TEST(TimerTest, TheWorstIsForgottenSixtyResetsLater) {
    Timer t;
    t.SetLastMs(1.0f);
    EXPECT_FLOAT_EQ(t.WorstMs(), 1.0f);
    // Plays one frame: a run of the given length, then the reset that makes it the last time and
    // lets it count towards the worst.
    auto resetWith = [&](uint64_t ms) {
        t.Start();
        ClockAdvance(ms * kCyclesPerMs);
        t.Stop();
        t.Reset();
    };
    resetWith(10);
    // Counted from the 10 ms frame: 59 resets keep the 10, the 60th clears the worst without
    // taking its own 2 ms, and the 61st records 2.
    struct Step {
        int resets;
        float worst;
    } steps[] = {{59, 10.0f}, {1, 0.0f}, {1, 2.0f}};
    for (const Step &s : steps) {
        for (int i = 0; i < s.resets; i++) resetWith(2);
        EXPECT_FLOAT_EQ(t.WorstMs(), s.worst) << "after frame " << t.Frame();
    }
}

TEST(TimerTest, SleepBusyWaitsOnTheCounter) {
    uint64_t start = ClockCycles();
    Timer::Sleep(5);
    uint64_t slept = ClockCycles() - start;
    EXPECT_GE(slept, 5 * kCyclesPerMs);
    // The wait may overshoot by less than a tenth of a millisecond.
    EXPECT_LT(slept, 5 * kCyclesPerMs + kCyclesPerMs / 10);
}

TEST(TimerTest, FormatTimePicksTheUnit) {
    // A value on a boundary takes the larger unit: 1 ms prints as ms and 1000 ms as seconds. Zero
    // prints in nanoseconds.
    struct Case {
        float ms;
        const char *text;
    } cases[] = {
        {0.0005f, "500.00ns"}, {0.0f, "0.00ns"},   {0.25f, "250.00us"}, {1.0f, "1.00ms"},
        {999.5f, "999.50ms"},  {1000.0f, "1.00s"}, {2500.0f, "2.50s"},
    };
    for (const Case &c : cases) EXPECT_STREQ(FormatTime(c.ms), c.text) << c.ms;
}

TEST(TimerTest, AScopeRunsItsTimer) {
    Timer t;
    {
        AutoTimer scope(&t);
        ClockAdvance(70);
    }
    EXPECT_EQ(t.Cycles(), 70u);
    // A scope without a timer must get through both its constructor and its destructor.
    AutoTimer none(nullptr);
}

class NamedTimerTest : public testing::Test {
protected:
    void SetUp() override {
        DataInit();
        mConfig = DataReadString("(timer draw (budget 5.5) poll draw) (other 1)");
        SetSystemConfig(mConfig);
        TimerInit();
    }
    void TearDown() override {
        // Detached before the release, so the system configuration does not keep pointing at an
        // array this fixture has let go.
        SetSystemConfig(nullptr);
        mConfig->Release();
        AutoTimer::sTimers.clear();
        DataTerminate();
    }
    DataNode Run(const char *text) {
        DataArray *a = DataReadString(text);
        // The result is held in a local so that the parsed array can be released before returning.
        DataNode result = a->Node(0).Evaluate();
        a->Release();
        return result;
    }
    DataArray *mConfig = nullptr;
};

TEST_F(NamedTimerTest, TheConfigurationDeclaresTimersWithBudgets) {
    ASSERT_EQ(AutoTimer::sTimers.size(), 2u);
    Timer *draw = AutoTimer::GetTimer(Symbol("draw"));
    Timer *poll = AutoTimer::GetTimer(Symbol("poll"));
    ASSERT_TRUE(draw && poll);
    EXPECT_EQ(AutoTimer::sTimers[0], draw);
    EXPECT_FLOAT_EQ(draw->Budget(), 5.5f);
    EXPECT_FLOAT_EQ(poll->Budget(), 0.0f);
    EXPECT_EQ(AutoTimer::GetTimer(Symbol("other")), nullptr);
    // Declared again, a name keeps its timer: callers hold on to it.
    draw->SetLastMs(4.0f);
    // The second declaration keeps the timer's address but clears its last time.
    TimerInit();
    EXPECT_EQ(AutoTimer::GetTimer(Symbol("draw")), draw);
    EXPECT_FLOAT_EQ(draw->LastMs(), 0.0f);
}

TEST_F(NamedTimerTest, ScriptsReadSetAndPrintTimers) {
    Run("{set_timer_ms draw 3.5}");
    EXPECT_FLOAT_EQ(Run("{timer_ms draw}").Float(), 3.5f);
    EXPECT_FLOAT_EQ(AutoTimer::GetTimer(Symbol("draw"))->WorstMs(), 3.5f);
    String out;
    TextStream *old = TheDebug.Reflect();
    TheDebug.SetReflect(&out);
    Run("{print_timers 1}");
    Run("{print_timers 0}");
    // The old stream is put back because out is a local and would otherwise stay in use after the
    // test ends.
    TheDebug.SetReflect(old);
    EXPECT_STREQ(out.c_str(), "WORST TIMES:\ndraw 3.50ms\npoll 0.00ns\nLAST TIMES:\ndraw 3.50ms\npoll 0.00ns\n");
    EXPECT_FAILS_WITH(Run("{timer_ms nosuch}"), "Could not find timer nosuch");
}

TEST(NamedTimerBudgetTest, ABudgetBelongsToTheTimerNamedJustBeforeIt) {
    DataInit();
    struct Case {
        const char *config;
        const char *budgets;
    } cases[] = {
        {"(timer draw (budget 5) poll (budget 2))", "draw 5 poll 2 "},
        {"(timer draw poll draw (budget 3))", "draw 3 poll 0 "},
        {"(timer draw poll (budget 1) draw (budget 4) poll)", "draw 4 poll 1 "},
    };
    for (const Case &c : cases) {
        DataArray *config = DataReadString(c.config);
        // The list is not cleared between cases. Poll going from 2 in the first case to 0 in the
        // second shows that Init drops old budgets, while a repeated name within one
        // configuration, as in the third case, keeps the budget it already has.
        AutoTimer::Init(config->Array(0));
        std::string got;
        for (Timer *t : AutoTimer::sTimers) got += MakeString("%s %g ", t->Name().Str(), t->Budget());
        EXPECT_EQ(got, c.budgets) << c.config;
        config->Release();
    }
    AutoTimer::sTimers.clear();
    DataTerminate();
}

} // namespace
