/*
 * A kernel semaphore with one unit serves as the lock, with its holder's thread id beside it;
 * CritSecInit must come before the first enter and CritSecTerminate after the last exit.
 */
#include "os/CritSec.h"
#include "os/Debug.h"
#include "platform/ee/Kernel.h"

namespace {
int gSemaID = -1;
// The thread inside, so that entering twice is a failure rather than a thread that never wakes.
int gHolder = -1;
}

void CritSecInit() {
    ORV_ASSERT(gSemaID == -1);
    SemaParam param = {};
    param.initCount = 1;
    param.maxCount = 1;
    gSemaID = CreateSema(&param);
    gHolder = -1;
    ORV_ASSERT(gSemaID >= 0);
}

void CritSecTerminate() {
    ORV_ASSERT(gSemaID >= 0);
    int ret = DeleteSema(gSemaID);
    ORV_ASSERT(ret == gSemaID);
    (void)ret;
    gSemaID = -1;
    gHolder = -1;
}

void CritSecEnter() {
    ORV_ASSERT(gSemaID >= 0);
    ORV_ASSERT_MSG(gHolder != GetThreadId(), "CritSecEnter: this thread is already inside");
    int ret = WaitSema(gSemaID);
    ORV_ASSERT(ret == gSemaID);
    (void)ret;
    gHolder = GetThreadId();
}

void CritSecExit() {
    ORV_ASSERT(gSemaID >= 0);
    // Cleared while still inside: once signalled, another thread may have stored its id, which a
    // late clear would wipe.
    gHolder = -1;
    int ret = SignalSema(gSemaID);
    ORV_ASSERT(ret == gSemaID);
    (void)ret;
}
