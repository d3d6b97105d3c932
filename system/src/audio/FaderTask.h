#pragma once
#include "math/Interp.h"
#include "utl/StlAlloc.h"
#include "utl/VarTimer.h"
#include <list>

class Fader;

// One running timed fade, polled once per frame by the synth. The list owns the tasks; a task
// that is done is freed by the next PollAll.
class FaderTask {
public:
    typedef std::list<FaderTask *, StlNodeAlloc<FaderTask *>> TaskList;

    FaderTask(Fader *fader, float target, float durationMs);

    static void PollAll();
    void Poll();
    void SetDone() { mDone = true; }
    bool Done() const { return mDone; }

    static TaskList sTasks;

private:
    // Wall time on the cycle counter, not a task clock: fades run on while the song is paused.
    VarTimer mTimer;
    LinearInterpolator mInterp;
    float mTarget;
    float mDurationMs;
    Fader *mFader;
    bool mDone;
};
