/*
 * Checks the task manager itself: how its four clocks move, in what order due tasks are polled,
 * and what becomes of records when tasks are deleted. Tests start native tasks that log name@time,
 * where the time is how far the clock is past the task's start, then step the clocks and compare
 * the log. A record can outlive its task until a walk reaches it, so several tests poll again
 * before counting records. The rest covers the manager's script messages and the task that repeats
 * a message until it is answered.
 */
#include "TaskTestSupport.h"
#include "obj/TaskMessage.h"
#include <cstdlib>

namespace {

TEST_F(TaskTest, ClocksRunThemselvesUntilTheGameSetsThem) {
    EXPECT_TRUE(TheTaskMgr.AutoClock());
    // With nobody setting the clocks, 1500 ms give 1.5 seconds and 3 beats, two beats a second.
    Wait(1500);
    TheTaskMgr.Poll();
    EXPECT_NEAR(TheTaskMgr.Seconds(), 1.5f, 1e-4f);
    EXPECT_NEAR(TheTaskMgr.Beat(), 3.0f, 1e-4f);
    Wait(500);
    TheTaskMgr.Poll();
    EXPECT_NEAR(TheTaskMgr.DeltaSeconds(), 0.5f, 1e-4f);
    EXPECT_NEAR(TheTaskMgr.DeltaBeat(), 1.0f, 1e-4f);

    // The last poll left seconds at 2, so the jump to 10 gives the delta of 8 checked below.
    TheTaskMgr.SetSecondsBeat(10, 25);
    EXPECT_FALSE(TheTaskMgr.AutoClock());
    // Once the clocks are set by hand, passing time no longer moves them.
    Wait(3000);
    TheTaskMgr.Poll();
    EXPECT_EQ(TheTaskMgr.Seconds(), 10);
    EXPECT_EQ(TheTaskMgr.Beat(), 25);
    EXPECT_NEAR(TheTaskMgr.DeltaSeconds(), 8.0f, 1e-4f);
    TheTaskMgr.SetUISeconds(4);
    // The delta is the step between the last two values set: 4.5 - 4 = 0.5.
    TheTaskMgr.SetUISeconds(4.5f);
    TheTaskMgr.SetTutorialSeconds(-1);
    EXPECT_EQ(TheTaskMgr.UISeconds(), 4.5f);
    EXPECT_EQ(TheTaskMgr.DeltaUISeconds(), 0.5f);
    EXPECT_EQ(TheTaskMgr.TutorialSeconds(), -1);
}

TEST_F(TaskTest, TasksFireOnEachClockInOrder) {
    TheTaskMgr.SetSecondsBeat(0, 0);
    // Started out of order; equal starts keep the order they were started in.
    (new RecordTask(mLog, "beat2"))->Start(2, Task::kTaskBeats);
    (new RecordTask(mLog, "sec1"))->Start(1, Task::kTaskSeconds);
    (new RecordTask(mLog, "ui0"))->Start(0, Task::kTaskUISeconds);
    (new RecordTask(mLog, "tut1"))->Start(1, Task::kTaskTutorialSeconds);
    (new RecordTask(mLog, "sec1b"))->Start(1, Task::kTaskSeconds);
    (new RecordTask(mLog, "sec0.5"))->Start(0.5f, Task::kTaskSeconds);
    // With the clocks at 0, ui0 is the one task already due.
    TheTaskMgr.Poll();
    EXPECT_EQ(mLog, (std::vector<std::string>{"ui0@0"}));

    mLog.clear();
    // Frame moves seconds and beats but not the tutorial clock, so that is set first.
    TheTaskMgr.SetTutorialSeconds(3);
    Frame(1.25f, 2.5f);
    // Seconds come first, then beats, then tutorial, each in order of start. The logged time is
    // clock minus start: 1.25 - 0.5 = 0.75 for sec0.5 and 3 - 1 = 2 for tut1.
    EXPECT_EQ(mLog, (std::vector<std::string>{"sec0.5@0.75", "sec1@0.25", "sec1b@0.25", "beat2@0.5", "tut1@2"}));
    mLog.clear();
    // Each task deleted itself in its first poll. This walk logs nothing and clears the records
    // left behind.
    Frame(5, 10);
    EXPECT_TRUE(mLog.empty());
    for (int u = 0; u < Task::kNumTaskUnits; u++) EXPECT_EQ(TheTaskMgr.NumRecords((Task::Units)u), 0) << u;
}

TEST_F(TaskTest, DelayZeroBeforeThePollRunsInIt) {
    TheTaskMgr.SetSecondsBeat(4, 8);
    auto *t = new RecordTask(mLog, "now", 3);
    t->Start(0, Task::kTaskBeats);
    // Polls at the very beat the task started on, 8, so a delay of 0 must count as due. One beat
    // later it logs 1.
    Frame(4, 8);
    Frame(4.5f, 9);
    EXPECT_EQ(mLog, (std::vector<std::string>{"now@0", "now@1"}));
}

TEST_F(TaskTest, DeletionInsideThePollIsSafe) {
    TheTaskMgr.SetSecondsBeat(0, 0);
    auto *victim = new RecordTask(mLog, "victim");
    auto *killer = new RecordTask(mLog, "killer");
    auto *spawner = new RecordTask(mLog, "spawner");
    killer->mAction = [&] { delete victim; };
    // A task started during the walk, due at once and ahead of it, runs in the same walk.
    spawner->mAction = [&] { (new RecordTask(mLog, "child"))->Start(0, Task::kTaskSeconds); };
    killer->Start(1, Task::kTaskSeconds);
    victim->Start(2, Task::kTaskSeconds);
    spawner->Start(0, Task::kTaskSeconds);
    Frame(3, 0);
    // Starts are 0, 1 and 2 for spawner, killer and victim. The child starts at the current time,
    // 3, so its record sorts after the victim's and it logs 3 - 3 = 0.
    EXPECT_EQ(mLog, (std::vector<std::string>{"spawner@3", "killer@2", "child@0"}));
    // The victim's record went when the walk reached it; the others go on the next walk.
    EXPECT_EQ(TheTaskMgr.NumRecords(Task::kTaskSeconds), 3);
    Frame(3, 0);
    EXPECT_EQ(TheTaskMgr.NumRecords(Task::kTaskSeconds), 0);
}

TEST_F(TaskTest, ClearTasksDeletesEveryTaskEvenTheOneRunning) {
    TheTaskMgr.SetSecondsBeat(0, 0);
    auto *clearer = new RecordTask(mLog, "clearer", 5);
    clearer->mAction = [&] { TheTaskMgr.ClearTasks(); };
    clearer->Start(0, Task::kTaskSeconds);
    (new RecordTask(mLog, "later", 5))->Start(0, Task::kTaskSeconds);
    (new RecordTask(mLog, "beats", 5))->Start(0, Task::kTaskBeats);
    (new RecordTask(mLog, "future", 5))->Start(50, Task::kTaskUISeconds);
    Frame(1, 1);
    // The task named later has the same start and would come next in this walk, and beats after
    // it, but both are already deleted.
    EXPECT_EQ(mLog, (std::vector<std::string>{"clearer@1"}));
    // A record in the future stays until its clock reaches it, but its task is gone.
    TheTaskMgr.SetUISeconds(60);
    Frame(2, 2);
    EXPECT_EQ(mLog.size(), 1u);
    for (int u = 0; u < Task::kNumTaskUnits; u++) EXPECT_EQ(TheTaskMgr.NumRecords((Task::Units)u), 0) << u;

    // The script message does the same.
    (new RecordTask(mLog, "again", 5))->Start(0, Task::kTaskSeconds);
    // Element 0 of the message names the receiver and element 1 the message; a message without a
    // result of its own answers 0.
    EXPECT_EQ(TheTaskMgr.Handle(Array("(taskmgr clear_tasks)"), true), DataNode(0));
    Frame(2, 2);
    EXPECT_EQ(TheTaskMgr.NumRecords(Task::kTaskSeconds), 0);
}

TEST_F(TaskTest, UnstartedAndTwiceStartedTasks) {
    delete new RecordTask(mLog, "never");
    EXPECT_EQ(TheTaskMgr.NumRecords(Task::kTaskSeconds), 0);
    TheTaskMgr.SetSecondsBeat(0, 0);
    // One task with two records, one per clock. Its two polls are used up within a single frame,
    // seconds first, then beats.
    auto *twice = new RecordTask(mLog, "twice", 2);
    twice->Start(0, Task::kTaskSeconds);
    twice->Start(0, Task::kTaskBeats);
    // Deleted by its second poll: no record may be left pointing at it.
    Frame(1, 1);
    // Walks both clocks again: a record still pointing at the deleted task would be polled here.
    Frame(2, 2);
    EXPECT_EQ(mLog, (std::vector<std::string>{"twice@1", "twice@1"}));
    RecordTask *bad = new RecordTask(mLog, "bad");
    EXPECT_FAILS_WITH(bad->Start(0, (Task::Units)7), "unknown units 7");
    // A refused Start does not take the task over, so the test still has to delete it.
    delete bad;
}

// A static deleted at exit after the manager's own static (the UI's, holding a pending script
// task) must not reach the dead manager. Run in a child, which may destroy the global.
TEST_F(TaskTest, TaskDeletedAfterTheManagerIsGone) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child ends the manager by hand, then deletes a task that still has a pending record.
    // Leaving through _Exit skips the static destructors, so the manager is not destroyed a second
    // time, and the exit code carries the result of Gone.
    EXPECT_EXIT(
        {
            auto *late = new RecordTask(mLog, "late");
            late->Start(5, Task::kTaskSeconds);
            TheTaskMgr.~TaskMgr();
            delete late;
            std::_Exit(TaskMgr::Gone() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(TaskTest, Messages) {
    TheTaskMgr.SetSecondsBeat(2, 3);
    // The second call gives the deltas their values: 2.5 - 2 = 0.5 seconds and 4 - 3 = 1 beat. The
    // UI and tutorial clocks are set once, from 0, so their deltas equal their times.
    TheTaskMgr.SetSecondsBeat(2.5f, 4);
    TheTaskMgr.SetUISeconds(7);
    TheTaskMgr.SetTutorialSeconds(9);
    TheTaskMgr.SetSongPos(SongPos(1000, 12, 3, 7, 4));
    const struct {
        const char *msg;
        DataNode answer;
    } cases[] = {
        {"(taskmgr seconds)", DataNode(2.5f)},
        {"(taskmgr delta_seconds)", DataNode(0.5f)},
        {"(taskmgr beat)", DataNode(4.0f)},
        {"(taskmgr delta_beat)", DataNode(1.0f)},
        {"(taskmgr ui_seconds)", DataNode(7.0f)},
        {"(taskmgr ui_delta_seconds)", DataNode(7.0f)},
        {"(taskmgr tutorial_seconds)", DataNode(9.0f)},
        {"(taskmgr tutorial_delta_seconds)", DataNode(9.0f)},
        {"(taskmgr mbt)", DataNode("12:3:007")},
    };
    for (auto &c : cases) EXPECT_EQ(TheTaskMgr.Handle(Array(c.msg), true), c.answer) << c.msg;
    // Scripts reach it by name.
    EXPECT_EQ(Run("{taskmgr beat}"), DataNode(4.0f));

    // Has to exist before the call, since the warning is printed while the message is handled.
    CaptureDebug out;
    EXPECT_EQ(TheTaskMgr.Handle(Array("(taskmgr bogus)"), true).Type(), kDataUnhandled);
    EXPECT_NE(out.Text().find("Unhandled msg: bogus"), std::string::npos);
    // Object messages are not offered.
    EXPECT_EQ(TheTaskMgr.Handle(Array("(taskmgr get foo)"), false).Type(), kDataUnhandled);
}

// The answer is the distance to the next multiple of the period, or 0 when the beat is at or just
// past one within the tolerance. From 12.5 with period 4 the next is 16, so 3.5; at 12.1 the
// multiple 12 is within 0.25, so 0. From -1 the next multiple is 0.
TEST_F(TaskTest, TimeTilNext) {
    const struct {
        float beat, period, tolerance, answer;
    } cases[] = {
        {10, 4, 0, 2}, {12.1f, 4, 0.25f, 0}, {12.5f, 4, 0.25f, 3.5f}, {12, 4, 0, 0},
        {3, 1, 0.1f, 0}, {-1, 4, 0, 1}, {7.9f, 2, 0.05f, 0.1f},
    };
    for (auto &c : cases) {
        TheTaskMgr.SetSecondsBeat(0, c.beat);
        // Built node by node because the numbers come from the table: receiver, message, period,
        // tolerance.
        DataArrayPtr msg(DataNode(Symbol("taskmgr")), DataNode(Symbol("time_til_next")), DataNode(c.period),
                         DataNode(c.tolerance));
        EXPECT_NEAR(TheTaskMgr.Handle(msg.Ptr(), true).Float(), c.answer, 1e-4f) << c.beat << " " << c.period;
    }
    EXPECT_FAILS_WITH(TheTaskMgr.TimeTilNext(0, 0), "period above 0");
}

// Counts how often it is asked and, until mAnswer is set, reports the message as unhandled, which
// makes the task try again.
class Answerer : public Orv::Object {
public:
    Answerer() : mAnswer(false), mAsked(0) {}
    virtual DataNode Handle(DataArray *msg, bool warn) {
        mAsked++;
        return mAnswer ? DataNode(1) : DataNode(kDataUnhandled, 0);
    }
    bool mAnswer;
    int mAsked;
};

TEST_F(TaskTest, MessageTaskTriesUntilAnswered) {
    TheTaskMgr.SetSecondsBeat(0, 0);
    auto *target = new Answerer;
    DataArray *msg = Array("(x hello)");
    (new MessageTask(target, msg))->Start(0, Task::kTaskSeconds);
    Frame(1, 1);
    Frame(2, 2);
    EXPECT_EQ(target->mAsked, 2);
    target->mAnswer = true;
    Frame(3, 3);
    Frame(4, 4);
    // The third try was answered, so the frame at 4 asks nothing more.
    EXPECT_EQ(target->mAsked, 3);
    EXPECT_EQ(TheTaskMgr.NumRecords(Task::kTaskSeconds), 0);

    // Deleting the target ends the task.
    auto *gone = new Answerer;
    (new MessageTask(gone, msg))->Start(0, Task::kTaskSeconds);
    // This poll goes unanswered, so the task is still waiting when its target is deleted and its
    // end can come from nothing else.
    Frame(5, 5);
    delete gone;
    Frame(6, 6);
    EXPECT_EQ(TheTaskMgr.NumRecords(Task::kTaskSeconds), 0);
    delete target;
}

}
