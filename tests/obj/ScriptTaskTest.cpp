/*
 * Checks when script tasks run, which variables they see and what ends them. A test creates tasks
 * by running script text, steps time, and compares the nodes test_record collected with the runs
 * it expects. The fixture sets the clocks to 0 by hand, so time there moves with Frame; the last
 * test leaves the clocks automatic and advances the virtual clock instead. Tests about a task
 * ending also count the manager's records.
 */
#include "TaskTestSupport.h"
#include "platform/ee/ClockControl.h"
#include "obj/ScriptTask.h"

namespace {

class ScriptTaskTest : public TaskTest {
protected:
    // The base SetUp has to come first: it starts the task manager and registers test_record.
    // Setting the clocks turns the automatic ones off, so delays count from 0.
    void SetUp() override {
        TaskTest::SetUp();
        mT = Make<TestObj>("t");
        TheTaskMgr.SetSecondsBeat(0, 0);
    }
    ScriptTask *Task(const char *script) { return dynamic_cast<ScriptTask *>(Run(script).GetObj()); }
    // Counts records, not live tasks. A finished task's record can stay until a later poll walks
    // over it, so the tests poll again before expecting 0.
    int Records() { return TheTaskMgr.NumRecords(Task::kTaskSeconds) + TheTaskMgr.NumRecords(Task::kTaskBeats); }
    TestObj *mT;
};

TEST_F(ScriptTaskTest, DelayedOnceOnTheChosenClock) {
    ASSERT_TRUE(Task("{script_task (units 0) (delay 2) (script ($t) {test_record $t})}"));
    Frame(1.9f, 100);
    EXPECT_TRUE(Recorded().empty());
    // The task was due at 2, so $t is 2.5 - 2 = 0.5, which a float holds exactly.
    Frame(2.5f, 100);
    Frame(3, 100);
    // Runs once, given how far the clock is past its start.
    ASSERT_EQ(Recorded().size(), 1u);
    EXPECT_EQ(Recorded()[0], DataNode(0.5f));

    // Without units it runs on the beat clock; without once it runs once.
    Recorded().clear();
    Frame(3, 100);
    ASSERT_TRUE(Task("{script_task (delay 1) (script {test_record beats})}"));
    // Seconds leap from 3 to 50 while the beat is still short of 100 + 1 = 101, so a task put on
    // the seconds clock would show here.
    Frame(50, 100.5f);
    EXPECT_TRUE(Recorded().empty());
    Frame(50, 101);
    Frame(50, 102);
    EXPECT_EQ(Recorded(), (std::vector<DataNode>{DataNode(Symbol("beats"))}));
}

TEST_F(ScriptTaskTest, RepeatingWithItsOwnVariables) {
    Var("x") = DataNode(100);
    // The task's own $x starts from the value at creation, 100. The script's last value decides
    // whether it runs again: 101 and 102 are below 103, and the third run reaches 103 and ends it.
    ScriptTask *task = Task("{script_task (once 0) (units 0) (script {set $x {+ $x 1}} {test_record $x $task} {< $x 103})}");
    ASSERT_TRUE(task);
    EXPECT_EQ(Var("task"), DataNode());
    // Another task runs in between with its own $task.
    ScriptTask *other = Task("{script_task (once 0) (units 0) (script {test_record $task} 1)}");
    for (int f = 1; f <= 5; f++) {
        Var("x") = DataNode(-5);
        Frame((float)f, 0);
        EXPECT_EQ(Var("x"), DataNode(-5)) << "the task changed the outside value";
    }
    std::vector<DataNode> expect;
    for (int x = 101; x <= 103; x++) {
        expect.push_back(DataNode(x));
        expect.push_back(DataNode(static_cast<Orv::Object *>(task)));
        expect.push_back(DataNode(static_cast<Orv::Object *>(other)));
    }
    // Frames 4 and 5, where the first task is over and the other still runs.
    expect.push_back(DataNode(static_cast<Orv::Object *>(other)));
    expect.push_back(DataNode(static_cast<Orv::Object *>(other)));
    EXPECT_EQ(Recorded(), expect);
}

TEST_F(ScriptTaskTest, EndsWhenAnObjectItNamesGoes) {
    const struct {
        const char *what;
        const char *script;
        const char *victim;
    } cases[] = {
        {"named by symbol", "{script_task (once 0) (units 0) (script {test_record 1} {t get i})}", "t"},
        {"named by string", "{script_task (once 0) (units 0) (script {test_record 1} {\"u\" get i})}", "u"},
        {"its current object", "{script_task (once 0) (units 0) (script {test_record 1} 1)}", "v"},
        {"in preserve only", "{script_task (once 0) (units 0) (preserve w) (script {test_record 1} 1)}", "w"},
    };
    for (auto &c : cases) {
        Make<TestObj>("u");
        Make<TestObj>("w");
        TestObj *v = Make<TestObj>("v");
        // Made while v is the current object.
        Orv::Object *was = DataSetThis(v);
        // In the third case the current object at creation is the one link to v, so it must be set
        // before this and put back before the poll.
        Run(c.script);
        DataSetThis(was);
        Frame(1, 0);
        EXPECT_EQ(Recorded().size(), 1u) << c.what;
        delete Main()->FindObject(c.victim, false);
        Frame(2, 0);
        Frame(3, 0);
        EXPECT_EQ(Recorded().size(), 1u) << c.what;
        EXPECT_EQ(Records(), 0) << c.what;
        Recorded().clear();
        // Not DeleteObjects: the task manager lives in the main directory too.
        for (const char *name : {"t", "u", "v", "w"}) delete Main()->FindObject(name, false);
        // Each pass deletes all four objects, so t is made again and the clocks return to 0 for
        // the next task's start.
        mT = Make<TestObj>("t");
        TheTaskMgr.SetSecondsBeat(0, 0);
    }
}

TEST_F(ScriptTaskTest, DeletingItsObjectInsideItsOwnScriptEndsItAfterwards) {
    Make<TestObj>("doomed");
    // The final 1 asks for another run, so the single recorded node shows that the deletion ended
    // the task, while the rest of that run still went through.
    ASSERT_TRUE(Task("{script_task (once 0) (units 0) (script {delete doomed} {test_record $task} 1)}"));
    Frame(1, 0);
    Frame(2, 0);
    EXPECT_EQ(Recorded().size(), 1u);
    EXPECT_EQ(Records(), 0);
    EXPECT_FALSE(Main()->FindObject("doomed", false));
}

TEST_F(ScriptTaskTest, ATaskThatDeletesItselfEndsWhenItsScriptReturns) {
    Var("x") = DataNode(7);
    // The node recorded after the delete still reads 8: the task's variables stay swapped in until
    // the script returns.
    ASSERT_TRUE(Task("{script_task (once 0) (units 0) (script {set $x 8} {delete $task} {test_record $x} 1)}"));
    Frame(1, 0);
    Frame(2, 0);
    EXPECT_EQ(Recorded(), std::vector<DataNode>{DataNode(8)});
    EXPECT_EQ(Records(), 0);
    // Its own values went back when it ended.
    EXPECT_EQ(Var("x"), DataNode(7));
}

TEST_F(ScriptTaskTest, NamedTasksAndMissingScripts) {
    ScriptTask *task = Task("{script_task (name mytask) (delay 5) (script {test_record 1})}");
    ASSERT_TRUE(task);
    EXPECT_EQ(Main()->FindObject("mytask", false), task);
    delete task;
    EXPECT_FALSE(Main()->FindObject("mytask", false));
    EXPECT_FAILS_WITH(Run("{script_task (delay 1)}"), "script");
    EXPECT_FAILS_WITH(Run("{thread_task (delay 1)}"), "script");
}

}

namespace {

// Before any song, tasks on the seconds and beat clocks fire at the right virtual times.
TEST_F(TaskTest, ScriptTasksOnTheAutomaticClocks) {
    // The automatic clocks run two beats a second, so beat 5 comes at 2.5 seconds and the firing
    // order is thread at 1, sec at 1.5, beat last.
    Run("{script_task (units 0) (delay 1.5) (script {test_record sec {taskmgr seconds}})}"
        "{script_task (delay 5) (script {test_record beat {taskmgr beat}})}"
        "{thread_task (units 0) (script {$task sleep 1} {test_record thread {taskmgr seconds}})}");
    // 240 frames of 1/60 second make 4 seconds, well past the last task at 2.5.
    for (int frame = 0; frame < 60 * 4; frame++) {
        ASSERT_TRUE(ClockAdvance(kEeClockHz / 60));
        TheTaskMgr.Poll();
    }
    const std::vector<DataNode> &r = Recorded();
    ASSERT_EQ(r.size(), 6u);
    const char *order[] = {"thread", "sec", "beat"};
    const float at[] = {1.0f, 1.5f, 5.0f};
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(r[2 * i], DataNode(Symbol(order[i])));
        // Within a frame of the time asked for.
        EXPECT_GE(r[2 * i + 1].Float(), at[i] - 1e-4f) << order[i];
        // One frame moves the beat clock by 2/60 = 1/30, the larger step of the two clocks, so
        // this bound fits both.
        EXPECT_LT(r[2 * i + 1].Float(), at[i] + 1.0f / 30) << order[i];
    }
    EXPECT_EQ(TheTaskMgr.NumTasks(), 0);
}

}
