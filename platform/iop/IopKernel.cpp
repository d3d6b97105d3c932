#include "platform/iop/IopKernel.h"
#include "platform/ee/Clock.h"
#include "platform/ee/Scheduler.h"

namespace Iop {

namespace {

int Ke(int result) {
    switch (result) {
    case kSchedErrUnknownThread: return KE_UNKNOWN_THID;
    case kSchedErrUnknownSema: return KE_UNKNOWN_SEMID;
    case kSchedErrIllegalContext: return KE_ILLEGAL_CONTEXT;
    case kSchedErrNotDormant: return KE_NOT_DORMANT;
    case kSchedErrDormant: return KE_DORMANT;
    case kSchedErrIllegalPriority: return KE_ILLEGAL_PRIORITY;
    case kSchedErrSemaZero: return KE_SEMA_ZERO;
    case kSchedErrSemaOverflow: return KE_SEMA_OVF;
    case kSchedErrDeleted: return KE_WAIT_DELETE;
    case kSchedErrNoResource: return KE_NO_MEMORY;
    default: return result < 0 ? KE_ILLEGAL_CONTEXT : result;
    }
}

}

int CreateThread(IopThreadParam *param) {
    if (!param) return KE_ILLEGAL_CONTEXT;
    if (param->priority < 1 || param->priority > LOWEST_PRIORITY) return KE_ILLEGAL_PRIORITY;
    SchedThreadParams params;
    params.entry = param->thread;
    params.priority = param->priority;
    params.stack = nullptr;
    params.stackSize = param->stacksize;
    params.attr = param->attr;
    params.option = param->option;
    params.autoDelete = false;
    return Ke(Sched::CreateThread(kCpuIOP, params));
}

int StartThread(int thread, void *arg) { return Ke(Sched::StartThread(kCpuIOP, thread, arg)); }

int DeleteThread(int thread) { return Ke(Sched::DeleteThread(kCpuIOP, thread)); }

void ExitThread() { Sched::ExitThread(kCpuIOP, false); }

int GetThreadId() {
    int id = Sched::SelfId(kCpuIOP);
    return id > 0 ? id : KE_ILLEGAL_CONTEXT;
}

int ChangeThreadPriority(int thread, int priority) {
    if (priority < 1 || priority > LOWEST_PRIORITY) return KE_ILLEGAL_PRIORITY;
    int result = Sched::ChangePriority(kCpuIOP, thread, priority);
    return result < 0 ? Ke(result) : KE_OK;
}

int SleepThread() { return Ke(Sched::Sleep(kCpuIOP)); }

int WakeupThread(int thread) { return Ke(Sched::Wakeup(kCpuIOP, thread)); }

int iWakeupThread(int thread) { return WakeupThread(thread); }

int DelayThread(int usec) {
    if (usec < 0) usec = 0;
    return Ke(Sched::Delay(kCpuIOP, ClockUsToCycles((uint64_t)usec)));
}

int CreateSema(IopSemaParam *param) {
    if (!param) return KE_ILLEGAL_CONTEXT;
    return Ke(Sched::CreateSema(kCpuIOP, param->initial, param->max, param->attr, param->option));
}

int DeleteSema(int sema) { return Ke(Sched::DeleteSema(kCpuIOP, sema)); }

int SignalSema(int sema) { return Ke(Sched::SignalSema(kCpuIOP, sema)); }

int iSignalSema(int sema) { return SignalSema(sema); }

int WaitSema(int sema) { return Ke(Sched::WaitSema(kCpuIOP, sema)); }

int PollSema(int sema) { return Ke(Sched::PollSema(kCpuIOP, sema)); }

unsigned long long GetSystemTime() { return ClockCycles() / kIopClockDivider; }

int NumThreads() { return Sched::NumThreads(kCpuIOP); }

} // namespace Iop
