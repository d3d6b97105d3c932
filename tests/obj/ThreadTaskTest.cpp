/*
 * Checks threads: scripts whose commands run in order and may pause between polls. The fixture
 * sets the clocks by hand, and each test creates a thread from script text, steps the seconds
 * clock with Frame and compares what test_record collected after each step. A thread that finishes
 * leaves its record for the next walk, so the tests poll once more before expecting none.
 * Variables and the current object are swapped in for a poll and must be back afterwards, however
 * the poll ends.
 */
#include "TaskTestSupport.h"
#include "obj/ThreadTask.h"

namespace {

class ThreadTaskTest : public TaskTest {
protected:
    // The base SetUp registers test_record and starts the manager, so it runs before the clocks
    // are set. The object t lends the scripts a value, mInt, that tests can change from outside.
    void SetUp() override {
        TaskTest::SetUp();
        mT = Make<TestObj>("t");
        TheTaskMgr.SetSecondsBeat(0, 0);
    }
    // Gives null when the script's result is an object of another kind, which the callers'
    // ASSERT_TRUE catches.
    ThreadTask *Thread(const char *script) { return dynamic_cast<ThreadTask *>(Run(script).GetObj()); }
    std::vector<DataNode> Syms(std::initializer_list<const char *> names) {
        std::vector<DataNode> out;
        for (const char *n : names) out.push_back(DataNode(Symbol(n)));
        return out;
    }
    bool Alive() { return TheTaskMgr.NumRecords(Task::kTaskSeconds) > 0 && mThread; }
    TestObj *mT;
    ThreadTask *mThread = nullptr;
};

TEST_F(ThreadTaskTest, SleepResumesAtTheNextCommand) {
    ASSERT_TRUE(Thread("{thread_task (units 0) (script {test_record a} {$task sleep 1} {test_record b} "
                       "{$task sleep 0.5} {test_record c})}"));
    Frame(0, 0);
    EXPECT_EQ(Recorded(), Syms({"a"}));
    // The sleep began at 0 and ends at 1, so 0.9 is just too early.
    Frame(0.9f, 0);
    EXPECT_EQ(Recorded(), Syms({"a"}));
    Frame(1, 0);
    EXPECT_EQ(Recorded(), Syms({"a", "b"}));
    // The second sleep began at 1 and lasts 0.5, so the thread is due at 1.5.
    Frame(1.6f, 0);
    EXPECT_EQ(Recorded(), Syms({"a", "b", "c"}));
    // The script is over, but its record stays until the next walk.
    EXPECT_EQ(TheTaskMgr.NumRecords(Task::kTaskSeconds), 1);
    Frame(2, 0);
    EXPECT_EQ(TheTaskMgr.NumRecords(Task::kTaskSeconds), 0);
}

TEST_F(ThreadTaskTest, WaitRunsAgainEachFrameUntilTheConditionClears) {
    // A single w in the result shows that waiting repeats the wait command alone, not the commands
    // before it.
    ASSERT_TRUE(Thread("{thread_task (units 0) (script {test_record w} {$task wait {< {t get i} 2}} {test_record done})}"));
    for (int f = 0; f < 4; f++) {
        Frame((float)f, 0);
        // Raised after the poll, so frame f sees i equal to f.
        mT->mInt++;
    }
    // Frames at i = 0 and 1 wait; the frame at i = 2 goes on.
    EXPECT_EQ(Recorded(), Syms({"w", "done"}));
}

TEST_F(ThreadTaskTest, WaitTimeoutTellsWhichEndedIt) {
    const struct {
        const char *what;
        int clearAtFrame;  // -1: never
        int expectTimedOut;
        int doneAtFrame;
    } cases[] = {
        {"deadline passes", -1, 1, 3},
        {"condition clears first", 1, 0, 1},
    };
    for (auto &c : cases) {
        Recorded().clear();
        mT->mInt = 0;
        TheTaskMgr.SetSecondsBeat(0, 0);
        // A value the thread does not produce, so the check at the end shows whether its result
        // leaked out.
        Var("timed_out") = DataNode(-1);
        // The deadline is 3 seconds from the first wait at 0. The third argument is the variable
        // that receives 1 on a timeout and 0 when the condition cleared in time.
        ASSERT_TRUE(Thread("{thread_task (units 0) (script {$task wait_timeout {== {t get i} 0} 3 $timed_out} "
                           "{test_record $timed_out})}"));
        int doneAt = -1;
        // Goes on two frames past the deadline; if nothing is recorded by then, doneAt stays -1
        // and the check fails.
        for (int f = 0; f <= 5 && doneAt < 0; f++) {
            // Changed before the poll, so the same frame already sees the condition cleared.
            if (f == c.clearAtFrame) mT->mInt = 1;
            Frame((float)f, 0);
            if (!Recorded().empty()) doneAt = f;
        }
        EXPECT_EQ(doneAt, c.doneAtFrame) << c.what;
        EXPECT_EQ(Recorded(), (std::vector<DataNode>{DataNode(c.expectTimedOut)})) << c.what;
        // The variable was the thread's own.
        EXPECT_EQ(Var("timed_out"), DataNode(-1)) << c.what;
    }
}

// In the loop case i goes from 0 to 3, recording 0, 1 and 2 before the condition fails. In the
// last case the script's commands count from 1: setting the current one to 3 makes the thread step
// on to 4, past both records of no.
TEST_F(ThreadTaskTest, LoopExitAndSetCurrent) {
    const struct {
        const char *script;
        std::vector<DataNode> expect;
    } cases[] = {
        {"{thread_task (units 0) (script {test_record {t get i}} {t set i {+ {t get i} 1}} "
         "{if {< {t get i} 3} {$task loop}} {test_record end})}",
         {DataNode(0), DataNode(1), DataNode(2), DataNode(Symbol("end"))}},
        {"{thread_task (units 0) (script {test_record a} {$task exit} {test_record b})}", {DataNode(Symbol("a"))}},
        {"{thread_task (units 0) (script {$task set_current 3} {test_record no} {test_record no} "
         "{test_record {$task current}})}",
         {DataNode(4)}},
    };
    for (auto &c : cases) {
        Recorded().clear();
        // The loop case leaves this at 3, so each case starts from 0 again.
        mT->mInt = 0;
        TheTaskMgr.SetSecondsBeat(0, 0);
        ASSERT_TRUE(Thread(c.script));
        // All within one poll, and the thread is done after it.
        Frame(1, 0);
        EXPECT_EQ(Recorded(), c.expect) << c.script;
        Frame(2, 0);
        EXPECT_EQ(Recorded(), c.expect) << c.script;
        EXPECT_EQ(TheTaskMgr.NumRecords(Task::kTaskSeconds), 0) << c.script;
    }
}

TEST_F(ThreadTaskTest, AThreadThatNeverWaitsFails) {
    ThreadTask *t = Thread("{thread_task (units 0) (script {test_record 1} {$task loop})}");
    ASSERT_TRUE(t);
    EXPECT_FAILS_WITH(Frame(1, 0), "without waiting");
    // Each round is two commands, the record and the loop, so half of the allowed commands are
    // records.
    EXPECT_EQ(Recorded().size(), (size_t)ThreadTask::kMaxCommandsPerPoll / 2);
    // Its state was put back: the variable `task` is not left swapped in.
    EXPECT_EQ(Var("task"), DataNode());
    EXPECT_EQ(DataThis(), Main());
}

TEST_F(ThreadTaskTest, NamedObjectDeletedInsideOrOutsideItsPoll) {
    Make<TestObj>("inner");
    Make<TestObj>("outer");
    // Deleting a named object in its own run only lets go of it.
    ASSERT_TRUE(Thread("{thread_task (units 0) (script {delete inner} {test_record a} {$task sleep 1} "
                       "{test_record b} {outer get i} {test_record c})}"));
    Frame(0, 0);
    Frame(1, 0);
    EXPECT_EQ(Recorded(), Syms({"a", "b", "c"}));

    Recorded().clear();
    Make<TestObj>("inner");
    ASSERT_TRUE(Thread("{thread_task (units 0) (script {test_record a} {$task sleep 1} {test_record b} {inner get i})}"));
    // The clock stood at 1, so this poll runs the thread up to a sleep that ends at 3.
    Frame(2, 0);
    delete Main()->FindObject("inner", false);
    // The sleep would be over now, so the missing b shows that deleting the object between polls
    // ended the thread.
    Frame(3, 0);
    EXPECT_EQ(Recorded(), Syms({"a"}));
    EXPECT_EQ(TheTaskMgr.NumRecords(Task::kTaskSeconds), 0);
}

TEST_F(ThreadTaskTest, AThreadThatDeletesItselfStopsThere) {
    Var("x") = DataNode(7);
    // Unlike a script task, which finishes its run, a thread stops at the command that deletes it,
    // so b is not recorded.
    ASSERT_TRUE(Thread("{thread_task (units 0) (script {set $x 8} {test_record $x} {delete $task} {test_record b})}"));
    Frame(0, 0);
    Frame(1, 0);
    EXPECT_EQ(Recorded(), std::vector<DataNode>{DataNode(8)});
    EXPECT_EQ(TheTaskMgr.NumRecords(Task::kTaskSeconds), 0);
    EXPECT_EQ(Var("x"), DataNode(7));
}

#ifdef ORV_DEBUG
// Polls the thread given as argument 1 at the time in argument 2; called from that thread's own
// script, it enters Poll a second time.
DataNode TestPoll(DataArray *a) {
    dynamic_cast<ThreadTask *>(a->GetObj(1))->Poll(a->Float(2));
    return DataNode(0);
}

TEST_F(ThreadTaskTest, ReentryFails) {
    DataRegisterFunc(Symbol("test_poll"), TestPoll);
    ASSERT_TRUE(Thread("{thread_task (units 0) (script {test_record a} {test_poll $task 5} {test_record b})}"));
    // The failure leaves the script at the inner call, so b is not reached.
    EXPECT_FAILS_WITH(Frame(1, 0), "Can't re-enter ThreadTask::Poll");
    EXPECT_EQ(Recorded(), Syms({"a"}));
}
#endif

}
