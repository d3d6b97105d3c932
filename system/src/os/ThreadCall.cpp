/*
 * Passes blocking calls from the main thread to one worker through a ring of slots. ThreadCall
 * fills the slot at gFreeCall; ThreadCallPoll wakes the worker for the slot at gCurCall and, on a
 * later poll, collects its result, frees the slot and runs the callback. The worker uses just the
 * current slot, between the semaphore signal and gCallDone, and that handover orders the access to
 * it. ThreadCallInit has to create the semaphore and the thread before a poll can start a call.
 */
#include "os/ThreadCall.h"
#include "os/Debug.h"
#include "platform/ee/Kernel.h"
#include <atomic>

namespace {

// A non-null mFunc marks the slot as taken, from queueing until its result is collected. When
// gFreeCall equals gCurCall the ring is either empty or full, and this field tells which.
struct CallSlot {
    ThreadCallFunc *mFunc;
    ThreadCallbackFunc *mCallback;
    int mResult;
};

const int kStackSize = 16384;
const int kWorkerPriority = 1;

CallSlot gData[kThreadCallSlots];
int gFreeCall = 0;
int gCurCall = 0;
// Written by the worker after the result, read by the main thread before it.
std::atomic<bool> gCallDone(false);
// True while the call at gCurCall is with the worker, so that further polls do not signal for the
// same call again.
bool gSignalled = false;
int gThreadSema = -1;
int gThreadID = -1;
alignas(16) unsigned char gThreadStack[kStackSize];

void MyThreadFunc(void *) {
    for (;;) {
        if (WaitSema(gThreadSema) < 0) return;
        CallSlot &slot = gData[gCurCall];
        ORV_ASSERT(gData[gCurCall].mFunc != NULL);
        if (slot.mFunc) slot.mResult = slot.mFunc();
        gCallDone.store(true, std::memory_order_release);
    }
}

int Next(int i) { return (i + 1) % kThreadCallSlots; }

}

void ThreadCallInit() {
    for (CallSlot &slot : gData) slot = CallSlot{nullptr, nullptr, 0};
    gFreeCall = gCurCall = 0;
    gCallDone.store(false);
    gSignalled = false;
    SemaParam sema = {};
    sema.initCount = 0;
    sema.maxCount = 1;
    gThreadSema = CreateSema(&sema);
    if (gThreadSema < 0) {
        TheDebug << MakeString("CreateSema() failed.(%d)\n", gThreadSema);
        return;
    }
    ThreadParam param = {};
    param.entry = MyThreadFunc;
    param.stack = gThreadStack;
    param.stackSize = kStackSize;
    param.initPriority = kWorkerPriority;
    gThreadID = CreateThread(&param);
    if (gThreadID < 0) {
        TheDebug << MakeString("CreateThread() failed.(%d)\n", gThreadID);
        return;
    }
    int started = StartThread(gThreadID, nullptr);
    if (started < 0) {
        TheDebug << MakeString("StartThread() failed.(%d)\n", started);
        DeleteThread(gThreadID);
        gThreadID = -1;
    }
}

// The thread goes before the semaphore it waits on. Calls still queued are dropped without running
// their callbacks.
void ThreadCallTerminate() {
    if (gThreadID >= 0) {
        TerminateThread(gThreadID);
        DeleteThread(gThreadID);
        gThreadID = -1;
    }
    if (gThreadSema >= 0) {
        DeleteSema(gThreadSema);
        gThreadSema = -1;
    }
    for (CallSlot &slot : gData) slot = CallSlot{nullptr, nullptr, 0};
    gFreeCall = gCurCall = 0;
    gCallDone.store(false);
    gSignalled = false;
}

bool ThreadCall(ThreadCallFunc *func, ThreadCallbackFunc *callback) {
    if (!func || !callback) {
        TheDebug.Fail("ThreadCall needs a function and a completion callback");
        return false;
    }
    if (gData[gFreeCall].mFunc != nullptr) {
        // Every slot waits for its result: taking one would lose a call.
        TheDebug.Fail(MakeString("ThreadCall: all %d calls are still pending; this call was not queued",
                                 kThreadCallSlots));
        return false;
    }
    gData[gFreeCall].mFunc = func;
    gData[gFreeCall].mCallback = callback;
    gData[gFreeCall].mResult = 0;
    gFreeCall = Next(gFreeCall);
    return true;
}

void ThreadCallPoll() {
    if (gCallDone.load(std::memory_order_acquire) && gData[gCurCall].mFunc) {
        gSignalled = false;
        gCallDone.store(false);
        // The slot is copied and released before the callback runs, so a callback can queue
        // another call even when the ring was full.
        CallSlot done = gData[gCurCall];
        gData[gCurCall].mFunc = nullptr;
        gCurCall = Next(gCurCall);
        done.mCallback(done.mResult);
    }
    if (!gSignalled && gData[gCurCall].mFunc) {
        gSignalled = true;
        SignalSema(gThreadSema);
    }
}

int ThreadCallPending() {
    int n = 0;
    for (const CallSlot &slot : gData) n += slot.mFunc != nullptr;
    return n;
}
