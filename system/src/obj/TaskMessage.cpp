/*
 * Sends the stored message on every poll until the answer is something other than kDataUnhandled,
 * keeping a reference to the message meanwhile.
 */
#include "obj/TaskMessage.h"
#include "utl/Fail.h"

MessageTask::MessageTask(Orv::Object *target, DataArray *msg)
    : mTarget(this, target), mMsg(msg), mPolling(false), mEnd(false) {
    ORV_ASSERT(msg);
    if (mMsg) mMsg->AddRef();
}

MessageTask::~MessageTask() {
    if (mMsg) mMsg->Release();
}

void MessageTask::Replace(Orv::Object *from, Orv::Object *to) {
    if (from != mTarget.Ptr()) return;
    if (to) {
        mTarget = to;
        return;
    }
    mTarget = nullptr;
    // The target's handler may delete the target while the task waits for its answer.
    if (mPolling) {
        mEnd = true;
        return;
    }
    delete this;
}

void MessageTask::Poll(float time) {
    if (!mTarget.Ptr() || !mMsg) return;
    mPolling = true;
    DataNode answer;
    // The flag must drop on a throw too: left set, a later deletion of the target would only set
    // mEnd, and Poll returns early without a target.
    try {
        answer = mTarget->Handle(mMsg, false);
    } catch (...) {
        mPolling = false;
        throw;
    }
    mPolling = false;
    if (mEnd || answer.Type() != kDataUnhandled) delete this;
}
