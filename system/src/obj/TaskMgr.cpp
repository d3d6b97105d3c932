/*
 * Keeps a timeline for each clock and, once a frame, walks them in turn to poll the tasks whose
 * start has been reached. Deleting a task only nulls its records, and PollTimeline unlinks them
 * later, so tasks may delete themselves or one another during a walk. mPolling and mDeletePolling
 * let ClearTasks put off deleting the task whose Poll is running. Init creates the timelines, and
 * tasks are refused before that.
 */
#include "obj/TaskMgr.h"
#include "obj/DataFunc.h"
#include "obj/ObjectDir.h"
#include "obj/ScriptTask.h"
#include "obj/AutoTimer.h"
#include "utl/Fail.h"
#include "utl/MakeString.h"
#include <cmath>

TaskMgr TheTaskMgr;

namespace {

// Leaves the manager's poll state as it was however a task's Poll ends.
class PollingScope {
public:
    // Clears the delete request too, so that one can never carry over to the next task.
    PollingScope(Task *&polling, bool &deleteIt, Task *task) : mPolling(polling), mDelete(deleteIt) {
        mPolling = task;
        mDelete = false;
    }
    ~PollingScope() {
        mPolling = nullptr;
        mDelete = false;
    }

private:
    Task *&mPolling;
    bool &mDelete;
};

class InPollScope {
public:
    explicit InPollScope(bool &inPoll) : mInPoll(inPoll) { mInPoll = true; }
    ~InPollScope() { mInPoll = false; }

private:
    bool &mInPoll;
};

}

TaskMgr::TaskMgr() : mTimelines(nullptr), mAutoClock(false), mPolling(nullptr), mDeletePolling(false), mInPoll(false) {}

bool TaskMgr::sGone = false;

TaskMgr::~TaskMgr() {
    delete[] mTimelines;
    mTimelines = nullptr;
    sGone = true;
}

void TaskMgr::Init() {
    if (ObjectDir::sMainDir) SetName("taskmgr", ObjectDir::sMainDir);
    mTimer.Reset();
    mTimer.Start();
    // Does nothing on the first call; a repeated Init starts again with empty timelines and clocks
    // at 0.
    delete[] mTimelines;
    mTimelines = new TaskTimeline[Task::kNumTaskUnits];
    mAutoClock = true;
    DataRegisterFunc(Symbol("script_task"), DataScriptTask);
    DataRegisterFunc(Symbol("thread_task"), DataThreadTask);
}

void TaskMgr::Terminate() {
    SetName(nullptr, nullptr);
    delete[] mTimelines;
    mTimelines = nullptr;
}

void TaskMgr::AddTask(Task *task, Task::Units units, float delay) {
    // Both stay checked: units come from scripts and index the timelines.
    if (!mTimelines) {
        DebugFail("Task started before the task manager was initialised");
        return;
    }
    // The cast turns a negative number into a huge one, so a single comparison rejects both ends
    // of the range.
    if ((unsigned)units >= (unsigned)Task::kNumTaskUnits) {
        DebugFail(MakeString("Task started with unknown units %d", (int)units));
        return;
    }
    TaskTimeline &line = mTimelines[units];
    // The start is absolute: a delay of 2 on a clock at 10 gives 12.
    TaskTimeline::TaskInfo info = {task, line.mTime + delay};
    line.AddTask(info);
}

void TaskMgr::RemoveTask(Task *task) {
    // Tells PollTimeline that the task it is polling no longer exists, so it is not deleted twice.
    if (task == mPolling) mPolling = nullptr;
    if (!mTimelines) return;
    // Every record goes: a task started twice must not leave one behind.
    for (int u = 0; u < Task::kNumTaskUnits; u++) mTimelines[u].RemoveTask(task);
}

void TaskMgr::ClearTasks() {
    if (!mTimelines) return;
    for (int u = 0; u < Task::kNumTaskUnits; u++) {
        for (TaskTimeline::TaskInfo &info : mTimelines[u].mTasks) {
            Task *task = info.mTask;
            if (!task) continue;
            if (task == mPolling) {
                // Still inside its Poll: it goes once that returns.
                mDeletePolling = true;
                info.mTask = nullptr;
                continue;
            }
            // The task's destructor comes back through RemoveTask, which nulls the record but
            // leaves the list intact, so the loop can go on.
            delete task;
        }
    }
}

void TaskMgr::SetTime(Task::Units u, float time) {
    if (mTimelines) mTimelines[u].SetTime(time);
}

void TaskMgr::SetSecondsBeat(float seconds, float beat) {
    // From here on Poll leaves both clocks alone, until another Init.
    mAutoClock = false;
    SetTime(Task::kTaskSeconds, seconds);
    SetTime(Task::kTaskBeats, beat);
}

float TaskMgr::Time(Task::Units u) const {
    if (!mTimelines || (unsigned)u >= (unsigned)Task::kNumTaskUnits) return 0;
    return mTimelines[u].Time();
}

float TaskMgr::DeltaTime(Task::Units u) const {
    if (!mTimelines || (unsigned)u >= (unsigned)Task::kNumTaskUnits) return 0;
    return mTimelines[u].DeltaTime();
}

int TaskMgr::NumRecords(Task::Units u) const {
    if (!mTimelines || (unsigned)u >= (unsigned)Task::kNumTaskUnits) return 0;
    return (int)mTimelines[u].mTasks.size();
}

int TaskMgr::NumTasks() const {
    if (!mTimelines) return 0;
    int n = 0;
    for (int u = 0; u < Task::kNumTaskUnits; u++) {
        for (const TaskTimeline::TaskInfo &info : mTimelines[u].mTasks) n += info.mTask ? 1 : 0;
    }
    return n;
}

float TaskMgr::TimeTilNext(float period, float tolerance) const {
    if (!(period > 0)) {
        DebugFail(MakeString("time_til_next needs a period above 0, not %g", period));
        return 0;
    }
    float b = Beat() / period;
    float until = (1.0f - (b - std::floor(b))) * period;
    return period - until <= tolerance ? 0.0f : until;
}

void TaskMgr::Poll() {
    static Timer *sAnimTimer = AutoTimer::GetTimer(Symbol("anim"));
    AutoTimer timing(sAnimTimer);
    if (!mTimelines || mInPoll) return;
    InPollScope inPoll(mInPoll);
    float ms = mTimer.SplitMs();
    if (mAutoClock) {
        float seconds = ms / 1000.0f;
        mTimelines[Task::kTaskSeconds].SetTime(seconds);
        // 500 ms gives 0.5 seconds and beat 1.
        mTimelines[Task::kTaskBeats].SetTime(seconds * 2.0f);
    }
    for (int u = 0; u < Task::kNumTaskUnits; u++) PollTimeline(mTimelines[u]);
}

void TaskMgr::PollTimeline(TaskTimeline &line) {
    auto it = line.mTasks.begin();
    while (it != line.mTasks.end()) {
        // Starts ascend, so the first record not yet due ends the walk. A nulled record with a
        // later start stays in the list until the clock reaches it.
        if (it->mStart > line.mTime) break;
        if (!it->mTask) {
            it = line.mTasks.erase(it);
            continue;
        }
        Task *task = it->mTask;
        {
            PollingScope scope(mPolling, mDeletePolling, task);
            // Adding or removing tasks inside this call unlinks no record, so `it` stays valid.
            // The task itself may be gone afterwards, which is why the next line goes by mPolling
            // and not `task`.
            task->Poll(line.mTime - it->mStart);
            if (mPolling && mDeletePolling) delete mPolling;
        }
        // Records started meanwhile are linked in by start time; the walk reaches those ahead.
        ++it;
    }
}

DataNode TaskMgr::Handle(DataArray *msg, bool warn) {
    static Symbol clear_tasks("clear_tasks"), seconds("seconds"), delta_seconds("delta_seconds"), beat("beat"),
        delta_beat("delta_beat"), ui_seconds("ui_seconds"), ui_delta_seconds("ui_delta_seconds"),
        tutorial_seconds("tutorial_seconds"), tutorial_delta_seconds("tutorial_delta_seconds"), mbt("mbt"),
        time_til_next("time_til_next");
    // Node 1 carries the message's name; arguments follow from node 2.
    Symbol m = msg->Sym(1);
    if (m == clear_tasks) {
        ClearTasks();
        return DataNode(0);
    }
    if (m == seconds) return DataNode(Seconds());
    if (m == delta_seconds) return DataNode(DeltaSeconds());
    if (m == beat) return DataNode(Beat());
    if (m == delta_beat) return DataNode(DeltaBeat());
    if (m == ui_seconds) return DataNode(UISeconds());
    if (m == ui_delta_seconds) return DataNode(DeltaUISeconds());
    if (m == tutorial_seconds) return DataNode(TutorialSeconds());
    if (m == tutorial_delta_seconds) return DataNode(DeltaTutorialSeconds());
    // Measure 3, beat 2, tick 45 reads "3:2:045".
    if (m == mbt) return DataNode(MakeString("%d:%d:%03d", mSongPos.mMeasure, mSongPos.mBeat, mSongPos.mTick));
    if (m == time_til_next) return DataNode(TimeTilNext(msg->Float(2), msg->Float(3)));
    if (warn) ORV_NOTIFY("Unhandled msg: %s", m.Str());
    // Distinguishes an unknown message from a real answer of 0.
    return DataNode(kDataUnhandled, 0);
}
