#pragma once
// Letting the machine run from a test's main thread: the caller blocks on the clock, so the
// other threads and the devices run meanwhile, in virtual time as in real time.
#include "platform/ee/ClockControl.h"
#include "platform/ee/Kernel.h"
#include "platform/iop/IopKernel.h"

inline void WakeSema(void *arg) { iSignalSema((int)(long)arg); }

// Blocks the calling main-processor thread until the clock has moved on by `cycles`.
inline void EeSleepCycles(unsigned long long cycles) {
    SemaParam p = {};
    p.maxCount = 1;
    int sema = CreateSema(&p);
    ClockSchedule(ClockCycles() + cycles, WakeSema, (void *)(long)sema);
    WaitSema(sema);
    DeleteSema(sema);
}

// A sound-processor thread running `entry(arg)`; its id, or 0.
inline int StartIopThread(void (*entry)(void *), void *arg, int priority) {
    Iop::IopThreadParam p = {};
    p.thread = entry;
    p.priority = priority;
    p.stacksize = 0x1000;
    int t = Iop::CreateThread(&p);
    if (t <= 0 || Iop::StartThread(t, arg) != Iop::KE_OK) return 0;
    return t;
}

// Deletes a thread of either processor once it has returned, letting it run to its end.
inline bool JoinThread(bool iop, int thread) {
    for (int i = 0; i < 100; i++) {
        if (iop ? Iop::DeleteThread(thread) == Iop::KE_OK : DeleteThread(thread) == thread) return true;
        EeSleepCycles(ClockUsToCycles(100));
    }
    return false;
}
