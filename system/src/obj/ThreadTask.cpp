#include "obj/ThreadTask.h"
#include "obj/DataExecGuards.h"
#include "obj/DataUtl.h"
#include "utl/Fail.h"
#include "utl/MakeString.h"

ThreadTask::ThreadTask(DataArray *script, DataArray *preserve)
    : ScriptTask(script, false, preserve), mWait(false), mCurrent(1), mTime(0), mTimeout(-1) {}

void ThreadTask::Replace(Orv::Object *from, Orv::Object *to) {
    // It cannot end in the middle of its own run: it only lets go of the object.
    if (mPolling && !to) {
        if (Holds(from)) Drop(from);
        return;
    }
    ScriptTask::Replace(from, to);
}

void ThreadTask::Poll(float time) {
    if (mPolling) {
#ifdef ORV_DEBUG
        DebugFail("Can't re-enter ThreadTask::Poll");
#endif
        return;
    }
    ORV_ASSERT(mScript);
    if (!mScript) return;
    if (time < mTime) return;
    mTime = time;
    mWait = false;
    {
        // Its object is current while it runs; both go back however the poll ends.
        DataThisScope thisScope(mThis.Ptr(), true);
        PollScope run(*this);
        int commands = 0;
        while (mCurrent < mScript->Size()) {
            // A thread that never waits would hold the frame for ever.
            if (++commands > kMaxCommandsPerPoll) {
                mCurrent = mScript->Size();
                DebugFail(MakeString("ThreadTask ran %d commands in one poll without waiting (file %s, line %d)",
                                         kMaxCommandsPerPoll, mScript->File().Str(), mScript->Line()));
                break;
            }
            // Held: the command may delete the task, and its script with it.
            DataArray *script = mScript;
            script->AddRef();
            struct Hold {
                DataArray *a;
                ~Hold() { a->Release(); }
            } hold = {script};
            script->Node(mCurrent).Evaluate();
            // Deleted by its own command: it stops there.
            if (run.Deleted()) return;
            if (mWait) break;
            mCurrent++;
        }
    }
    if (mCurrent >= mScript->Size()) delete this;
}

DataNode ThreadTask::Handle(DataArray *msg, bool warn) {
    static Symbol wait("wait"), wait_timeout("wait_timeout"), sleep("sleep"), loop("loop"), exitSym("exit"),
        current("current"), set_current("set_current");
    Symbol m = msg->Sym(1);
    if (m == wait) {
        if (msg->Int(2) > 0) mWait = true;
        return DataNode(0);
    }
    if (m == wait_timeout) {
        ORV_ASSERT(msg->Size() > 2);
        if (mTimeout == -1) mTimeout = mTime + msg->Float(3);
        bool passed = !(mTimeout > mTime);
        if (!passed && msg->Int(2) > 0) {
            mWait = true;
        } else {
            mTimeout = -1;
            if (msg->Size() > 4) {
                DataNode *var = msg->Node(4).Var(msg);
                if (var) *var = DataNode(passed ? 1 : 0);
            }
        }
        return DataNode(0);
    }
    if (m == sleep) {
        mWait = true;
        mCurrent++;
        mTime += msg->Float(2);
        return DataNode(0);
    }
    if (m == loop) {
        mCurrent = 0;
        return DataNode(0);
    }
    if (m == exitSym) {
        mWait = true;
        mCurrent = mScript ? mScript->Size() : 0;
        return DataNode(0);
    }
    if (m == current) return DataNode(mCurrent);
    if (m == set_current) {
        int index = msg->Int(2);
        // The index picks the next command; one before the start would read outside the script.
        if (index < 0) {
            DebugFail(MakeString("set_current %d is before the first command (file %s, line %d)", index,
                                     msg->File().Str(), msg->Line()));
            return DataNode(0);
        }
        mCurrent = index;
        return DataNode(0);
    }
    DataNode r = Orv::Object::Handle(msg, false);
    if (r.Type() == kDataUnhandled && warn) ORV_NOTIFY("Unhandled msg: %s", m.Str());
    return r;
}
