/*
 * Moves the running fades: PollAll walks the shared list, frees the tasks marked done and lets the
 * others write to their faders. A finished task cancels itself through its fader and is freed on
 * the next pass.
 */
#include "audio/FaderTask.h"
#include "os/Debug.h"
#include "audio/Fader.h"

FaderTask::TaskList FaderTask::sTasks;

FaderTask::FaderTask(Fader *fader, float target, float durationMs)
    : mTarget(target), mDurationMs(durationMs), mFader(fader), mDone(false) {
    // The line runs over elapsed milliseconds from 0, to match the timer started next.
    mInterp.Reset(fader->GetVal(), target, 0.0f, durationMs);
    mTimer.Start();
}

void FaderTask::PollAll() {
    for (TaskList::iterator it = sTasks.begin(); it != sTasks.end();) {
        FaderTask *task = *it;
        if (task->mDone) {
            it = sTasks.erase(it);
            delete task;
        } else {
            task->Poll();
            ++it;
        }
    }
}

void FaderTask::Poll() {
    ORV_ASSERT(!mDone);
    float t = mTimer.Ms();
    if (mDurationMs < t) {
        // Exactly the target, never a step beyond it; cancelling marks this task done.
        mFader->UpdateValue(mTarget);
        mFader->CancelFade();
    } else {
        mFader->UpdateValue(mInterp.Eval(t));
    }
}
