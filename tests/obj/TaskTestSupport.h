#pragma once
// Shared by the task tests: the task manager started per test on the virtual clock, a native
// task that records its polls, and a script function that records what scripts hand it.
#include "ObjectTestSupport.h"
#include "obj/DataFunc.h"
#include "obj/TaskMgr.h"
#include "platform/ee/ClockControl.h"
#include <functional>
#include <string>
#include <vector>

// What test_record was given, in order, one node per argument.
inline std::vector<DataNode> &Recorded() {
    static std::vector<DataNode> sRecorded;
    return sRecorded;
}

inline DataNode TestRecord(DataArray *a) {
    for (int i = 1; i < a->Size(); i++) Recorded().push_back(a->Evaluate(i));
    return DataNode(0);
}

// Records each poll as "name@time" and runs an optional action; deletes itself after `polls`.
class RecordTask : public Task {
public:
    RecordTask(std::vector<std::string> &log, const char *name, int polls = 1)
        : mLog(log), mName(name), mPolls(polls) {}
    virtual void Poll(float time) {
        char buf[64];
        snprintf(buf, sizeof(buf), "%s@%g", mName.c_str(), time);
        mLog.push_back(buf);
        if (mAction) mAction();
        if (--mPolls == 0) delete this;
    }
    std::vector<std::string> &mLog;
    std::string mName;
    int mPolls;
    std::function<void()> mAction;
};

class TaskTest : public ObjectTest {
protected:
    void SetUp() override {
        ObjectTest::SetUp();
        TheTaskMgr.Init();
        DataRegisterFunc(Symbol("test_record"), TestRecord);
        Recorded().clear();
    }
    void TearDown() override {
        TheTaskMgr.ClearTasks();
        TheTaskMgr.Terminate();
        Recorded().clear();
        ObjectTest::TearDown();
    }
    // Moves the game's clocks and polls once, as a frame with a song playing does.
    void Frame(float seconds, float beat) {
        TheTaskMgr.SetSecondsBeat(seconds, beat);
        TheTaskMgr.Poll();
    }
    static void Wait(int ms) { ASSERT_TRUE(ClockAdvance(ClockMsToCycles(ms))); }
    std::vector<std::string> mLog;
};
