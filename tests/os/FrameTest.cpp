// One frame of the main loop: the system's poll (an asynchronous load stands for it here), the
// synth, the game, the tasks on the clocks the game has just set, and the drawing, in that
// order whatever order the steps were put in; empty steps skipped; a part that stops leaves the
// part that took its place.
#include "obj/AutoTimer.h"
#include "obj/DataFile.h"
#include "obj/DataUtl.h"
#include "obj/LoadMgr.h"
#include "obj/Loader.h"
#include "obj/Task.h"
#include "obj/TaskMgr.h"
#include "os/Frame.h"
#include "platform/ee/ClockControl.h"
#include "utl/MakeString.h"
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<std::string> gLog;

// A load that never ends: the load manager polls it inside the system's poll, a step a frame
// (each takes longer than the manager's period).
class EndlessLoader : public Loader {
public:
    EndlessLoader() : Loader(FilePath("frame.x"), false) {}
    bool IsLoaded() override { return false; }
    void PollLoading() override {
        gLog.push_back("system");
        ClockAdvance(ClockMsToCycles(kPeriodMs + 1));
    }
    static constexpr int kPeriodMs = 10;
};

// Notes the beat clock it runs on, once.
class BeatTask : public Task {
public:
    void Poll(float) override {
        gLog.push_back(MakeString("task at beat %g", TheTaskMgr.Beat()));
        delete this;
    }
};

void Step(void *name) { gLog.push_back((const char *)name); }

// Sets the clocks, as the gameplay hub does from the song position.
void Game(void *beat) {
    float b = *(float *)beat;
    TheTaskMgr.SetSecondsBeat(b / 2, b);
    gLog.push_back(MakeString("game to beat %g", b));
}

class FrameTest : public testing::Test {
protected:
    void SetUp() override {
        DataInit();
        TheLoadMgr.Init();
        mOldPeriod = TheLoadMgr.SetPeriod(EndlessLoader::kPeriodMs);
        mLoader.reset(new EndlessLoader);
        TheTaskMgr.Init();
        TheTaskMgr.SetSecondsBeat(0, 0);
        gLog.clear();
    }
    void TearDown() override {
        for (int s = 0; s < kNumFrameSteps; s++) FrameSetStep((FrameStep)s, nullptr);
        TheTaskMgr.ClearTasks();
        TheTaskMgr.Terminate();
        mLoader.reset();
        TheLoadMgr.SetPeriod(mOldPeriod);
        DataTerminate();
    }
    std::vector<std::string> Frame() {
        gLog.clear();
        RunFrame();
        return gLog;
    }

    std::unique_ptr<Loader> mLoader;
    float mOldPeriod = 0;
};

TEST_F(FrameTest, TheStepsRunInTheMainLoopsOrderAndTasksSeeTheClocksOfTheirFrame) {
    float beat = 1;
    FrameSetStep(kFrameEndDrawing, Step, (void *)"end drawing");
    FrameSetStep(kFrameDraw, Step, (void *)"draw");
    FrameSetStep(kFrameBeginDrawing, Step, (void *)"begin drawing");
    FrameSetStep(kFrameGame, Game, &beat);
    FrameSetStep(kFrameSynth, Step, (void *)"synth");
    (new BeatTask)->Start(1, Task::kTaskBeats);
    // Due at the beat the game sets: it runs in the same frame, after the game.
    EXPECT_EQ(Frame(), (std::vector<std::string>{"system", "synth", "game to beat 1", "task at beat 1",
                                                 "begin drawing", "draw", "end drawing"}));
    beat = 1.5f;
    EXPECT_EQ(Frame(), (std::vector<std::string>{"system", "synth", "game to beat 1.5", "begin drawing", "draw",
                                                 "end drawing"}));
}

TEST_F(FrameTest, EmptyStepsAreSkippedAndAPartThatStopsLeavesItsSuccessor) {
    static const char kFirst[] = "first synth", kSecond[] = "second synth";
    EXPECT_EQ(Frame(), std::vector<std::string>{"system"});
    FrameSetStep(kFrameSynth, Step, (void *)kFirst);
    FrameSetStep(kFrameSynth, Step, (void *)kSecond);
    // The first one stops: the second stays.
    FrameClearStep(kFrameSynth, Step, (void *)kFirst);
    EXPECT_TRUE(FrameHasStep(kFrameSynth));
    EXPECT_EQ(Frame(), (std::vector<std::string>{"system", "second synth"}));
    FrameClearStep(kFrameSynth, Step, (void *)kSecond);
    EXPECT_FALSE(FrameHasStep(kFrameSynth));
    {
        FrameStepScope game(kFrameGame, Step, (void *)"game");
        EXPECT_EQ(Frame(), (std::vector<std::string>{"system", "game"}));
    }
    EXPECT_FALSE(FrameHasStep(kFrameGame));
    EXPECT_EQ(Frame(), std::vector<std::string>{"system"});
}

// Takes a millisecond of machine time.
void SlowStep(void *) { ClockAdvance(ClockMsToCycles(1)); }

// A task that takes two milliseconds each poll.
class SlowTask : public Task {
public:
    void Poll(float) override { ClockAdvance(ClockMsToCycles(2)); }
};

TEST_F(FrameTest, TheDebugBuildTimesTheTasksAndTheEndOfDrawing) {
    DataArray *timers = DataReadString("(timer tasks end_draw)");
    AutoTimer::Init(timers->Array(0));
    timers->Release();
    Timer *tasks = AutoTimer::GetTimer(Symbol("tasks")), *endDraw = AutoTimer::GetTimer(Symbol("end_draw"));
    ASSERT_TRUE(tasks && endDraw);
    FrameSetStep(kFrameEndDrawing, SlowStep);
    SlowTask *task = new SlowTask;
    task->Start(0, Task::kTaskSeconds);
    RunFrame();
    delete task;
#ifdef ORV_DEBUG
    EXPECT_NEAR(tasks->Ms(), 2.0, 0.1);
    EXPECT_NEAR(endDraw->Ms(), 1.0, 0.1);
#else
    EXPECT_EQ(tasks->Ms(), 0.0f);
    EXPECT_EQ(endDraw->Ms(), 0.0f);
#endif
    AutoTimer::Init(nullptr);
}

} // namespace
