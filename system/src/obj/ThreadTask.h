#pragma once
#include "obj/ScriptTask.h"

// Runs a script's commands one after another across frames: a command may make the thread wait
// on a condition, wait with a timeout, sleep, jump back to the first command or end. A thread
// that runs kMaxCommandsPerPoll commands in one poll without stopping is a failure.
class ThreadTask : public ScriptTask {
public:
    static constexpr int kMaxCommandsPerPoll = 100000;

    ThreadTask(DataArray *script, DataArray *preserve);
    virtual ~ThreadTask() {}
    virtual void Replace(Orv::Object *from, Orv::Object *to);
    virtual DataNode Handle(DataArray *msg, bool warn);
    virtual void Poll(float time);

    int Current() const { return mCurrent; }
    float TaskTime() const { return mTime; }

private:
    bool mWait;
    int mCurrent;
    float mTime;
    float mTimeout;
};
