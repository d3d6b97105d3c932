#pragma once
#include "obj/Object.h"
#include "obj/Task.h"
#include "obj/TaskSongPos.h"
#include "obj/TaskTimeline.h"
#include "utl/Timer.h"

// Runs tasks on four clocks: seconds and beats (from the cycle counter, two beats a second,
// until the game first sets them; from then on only as the game sets them), UI seconds and
// tutorial seconds (set by their owners). Scripts reach it as the object "taskmgr".
class TaskMgr : public Orv::Object {
public:
    TaskMgr();
    virtual ~TaskMgr();
    virtual DataNode Handle(DataArray *msg, bool warn);

    void Init();
    void Terminate();
    // Advances the automatic clocks and polls the due tasks; once per frame.
    void Poll();

    void AddTask(Task *task, Task::Units units, float delay);
    void RemoveTask(Task *task);
    // Deletes every task; their records go on the next poll.
    void ClearTasks();

    void SetSecondsBeat(float seconds, float beat);
    void SetUISeconds(float s) { SetTime(Task::kTaskUISeconds, s); }
    void SetTutorialSeconds(float s) { SetTime(Task::kTaskTutorialSeconds, s); }

    float Time(Task::Units u) const;
    float DeltaTime(Task::Units u) const;
    float Seconds() const { return Time(Task::kTaskSeconds); }
    float Beat() const { return Time(Task::kTaskBeats); }
    float UISeconds() const { return Time(Task::kTaskUISeconds); }
    float TutorialSeconds() const { return Time(Task::kTaskTutorialSeconds); }
    float DeltaSeconds() const { return DeltaTime(Task::kTaskSeconds); }
    float DeltaBeat() const { return DeltaTime(Task::kTaskBeats); }
    float DeltaUISeconds() const { return DeltaTime(Task::kTaskUISeconds); }
    float DeltaTutorialSeconds() const { return DeltaTime(Task::kTaskTutorialSeconds); }

    // Beats until the beat clock next reaches a whole multiple of the period; 0 when it is at
    // most `tolerance` past the last one.
    float TimeTilNext(float period, float tolerance) const;

    void SetSongPos(const SongPos &pos) { mSongPos = pos; }
    void ClearSongPos() { mSongPos = SongPos(); }
    const SongPos &GetSongPos() const { return mSongPos; }
    bool AutoClock() const { return mAutoClock; }
    bool Initialized() const { return mTimelines != nullptr; }
    // Records on a clock's timeline, finished ones included until a walk frees them.
    int NumRecords(Task::Units u) const;
    // Tasks started and not yet gone, on every clock.
    int NumTasks() const;
    // True once the manager's static has been destroyed: a task deleted later (by another
    // static at exit) must not reach it.
    static bool Gone() { return sGone; }

private:
    static bool sGone;
    void SetTime(Task::Units u, float time);
    void PollTimeline(TaskTimeline &line);

    TaskTimeline *mTimelines;
    SongPos mSongPos;
    bool mAutoClock;
    Timer mTimer;
    // The task inside its Poll; cleared when it is deleted meanwhile.
    Task *mPolling;
    // ClearTasks reached the task being polled: it is deleted once its Poll returns.
    bool mDeletePolling;
    // A task that polled the manager would free records under the walk.
    bool mInPoll;
};

extern TaskMgr TheTaskMgr;
