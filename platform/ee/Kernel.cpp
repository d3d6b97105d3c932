/*
 * Passes the main processor's thread and semaphore calls to the scheduler under kCpuEE and turns
 * its results into the console's: a negative code becomes -1, and a success becomes either the
 * scheduler's own value or the id the caller passed in. No state is kept here; the scheduler holds
 * the threads, the semaphores and the lock, and decides when a call hands over the processor.
 */
#include "platform/ee/KernelControl.h"
#include "platform/ee/Scheduler.h"

namespace {
// The main processor's kernel reports every failure as -1.
int Ee(int result) { return result < 0 ? -1 : result; }
// Calls that answer the id they were given.
int EeId(int result, int id) { return result < 0 ? -1 : id; }
}

int GetThreadId() { return Sched::SelfId(kCpuEE); }

int CreateThread(ThreadParam *param) {
    if (!param) return -1;
    SchedThreadParams params;
    params.entry = param->entry;
    params.priority = param->initPriority;
    params.stack = param->stack;
    params.stackSize = param->stackSize;
    params.attr = param->attr;
    params.option = param->option;
    // A thread that has ended stays dormant under its id, ready for another StartThread, until
    // DeleteThread or unless it left by ExitDeleteThread.
    params.autoDelete = false;
    return Ee(Sched::CreateThread(kCpuEE, params));
}

int DeleteThread(int thread) { return EeId(Sched::DeleteThread(kCpuEE, thread), thread); }

int StartThread(int thread, void *arg) { return EeId(Sched::StartThread(kCpuEE, thread, arg), thread); }

// The scheduler throws through the thread's own code, so destructors on its stack run; a catch-all
// there that does not rethrow would swallow the exit.
void ExitThread() { Sched::ExitThread(kCpuEE, false); }

void ExitDeleteThread() { Sched::ExitThread(kCpuEE, true); }

int TerminateThread(int thread) { return EeId(Sched::TerminateThread(kCpuEE, thread), thread); }

int ChangeThreadPriority(int thread, int priority) {
    // The result is the old priority, where 0 is a valid answer, so only negatives are changed.
    return Ee(Sched::ChangePriority(kCpuEE, thread, priority));
}

// The plain call serves handlers too: a per-thread flag tells the scheduler that an interrupt is
// calling, and it then skips the handover.
int iChangeThreadPriority(int thread, int priority) { return ChangeThreadPriority(thread, priority); }

int RotateThreadReadyQueue(int priority) {
    return EeId(Sched::RotateReadyQueue(kCpuEE, priority), priority);
}

int ReferThreadStatus(int thread, ThreadParam *info) {
    SchedThreadInfo t;
    int status = Sched::ReferThread(kCpuEE, thread, t);
    if (status < 0) return -1;
    if (info) {
        info->status = t.status;
        info->entry = t.entry;
        info->stack = t.stack;
        info->stackSize = t.stackSize;
        info->gpReg = nullptr;
        info->initPriority = t.initPriority;
        info->currentPriority = t.priority;
        info->attr = t.attr;
        info->option = t.option;
        // Only sleep and semaphore waits have a console code; a thread in a delay or waiting
        // inside TerminateThread reads 0.
        info->waitType = t.waitType == kSchedWaitSleep ? TSW_SLEEP
                         : t.waitType == kSchedWaitSema ? TSW_SEMA
                                                        : 0;
        info->waitId = t.waitId;
        info->wakeupCount = t.wakeupCount;
    }
    return status;
}

int SleepThread() {
    int result = Sched::Sleep(kCpuEE);
    return result < 0 ? -1 : GetThreadId();
}

int WakeupThread(int thread) { return EeId(Sched::Wakeup(kCpuEE, thread), thread); }

int iWakeupThread(int thread) { return WakeupThread(thread); }

int CancelWakeupThread(int thread) { return Ee(Sched::CancelWakeup(kCpuEE, thread)); }

int CreateSema(SemaParam *param) {
    if (!param) return -1;
    // The record's currentCount is not read: the count starts at initCount, which must lie between
    // 0 and maxCount.
    return Ee(Sched::CreateSema(kCpuEE, param->initCount, param->maxCount, param->attr, param->option));
}

int DeleteSema(int sema) { return EeId(Sched::DeleteSema(kCpuEE, sema), sema); }

int SignalSema(int sema) { return EeId(Sched::SignalSema(kCpuEE, sema), sema); }

int iSignalSema(int sema) { return SignalSema(sema); }

int WaitSema(int sema) { return EeId(Sched::WaitSema(kCpuEE, sema), sema); }

int PollSema(int sema) { return EeId(Sched::PollSema(kCpuEE, sema), sema); }

int iPollSema(int sema) { return PollSema(sema); }

int ReferSemaStatus(int sema, SemaParam *info) {
    SchedSemaInfo s;
    if (Sched::ReferSema(kCpuEE, sema, s) < 0) return -1;
    if (info) {
        info->currentCount = s.count;
        info->maxCount = s.maxCount;
        info->initCount = s.initCount;
        info->numWaitThreads = s.numWaiting;
        info->attr = s.attr;
        info->option = s.option;
    }
    return sema;
}

int iReferSemaStatus(int sema, SemaParam *info) { return ReferSemaStatus(sema, info); }

void FlushCache(int) {}
void iFlushCache(int) {}
void SyncDCache(void *, void *) {}
void iSyncDCache(void *, void *) {}
void InvalidDCache(void *, void *) {}
void iInvalidDCache(void *, void *) {}

// Null puts back the default handler, which prints and aborts.
void KernelSetFaultHandler(void (*handler)(const char *text)) { Sched::SetFaultHandler(handler); }
