/*
 * Provides the sound processor's kernel calls on top of the host. Thread and semaphore calls go to
 * the shared scheduler under kCpuIOP, and Ke turns its results into KE_ codes. Time is the
 * machine's clock divided down. Memory comes from malloc, but is charged against a fixed budget,
 * so that it runs out as the 2 MB would. Printed text goes to a capture, to standard error or to
 * both; heap and console each have a lock of their own.
 */
#include "platform/iop/IopKernelControl.h"
#include "platform/ee/Clock.h"
#include "platform/ee/Scheduler.h"
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {

struct Console {
    std::mutex lock;
    std::string *capture = nullptr;
    bool echo = true;
};

Console &TheConsole() {
    // Made on first use and never destroyed, so that code still running at program exit can print.
    static Console *sConsole = new Console;
    return *sConsole;
}

int Print(const char *format, va_list args) {
    // Longer text is cut to 1023 characters, while the returned count is the full length, as
    // vsnprintf gives it.
    char text[1024];
    int n = vsnprintf(text, sizeof(text), format, args);
    Console &c = TheConsole();
    std::lock_guard<std::mutex> lk(c.lock);
    if (c.capture) *c.capture += text;
    // Without a capture the text goes to standard error whatever echo says, so it is not lost.
    if (c.echo || !c.capture) {
        fputs(text, stderr);
        fflush(stderr);
    }
    return n;
}

// Each block is preceded by its size, so that a free gives back what it took.
struct Heap {
    std::mutex lock;
    // Starts with the system's share taken: 0x200000 - 0x80000 leaves 0x180000 bytes to allocate.
    unsigned int used = Iop::kIopSystemBytes;
};

Heap &TheHeap() {
    static Heap *sHeap = new Heap;
    return *sHeap;
}

// More than the size field needs, so that the pointer handed out keeps malloc's alignment up to 16
// bytes.
const size_t kBlockHeader = 16;

} // namespace

namespace Iop {

namespace {

// Zero and positive results, such as ids, pass through unchanged. A negative code without a case
// of its own becomes KE_ILLEGAL_CONTEXT.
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
    // Both ends are allowed: 1 and 126 pass, 0 and 127 are refused before the scheduler sees them.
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

int TerminateThread(int thread) { return Ke(Sched::TerminateThread(kCpuIOP, thread)); }

void ExitThread() { Sched::ExitThread(kCpuIOP, false); }

int GetThreadId() {
    int id = Sched::SelfId(kCpuIOP);
    return id > 0 ? id : KE_ILLEGAL_CONTEXT;
}

int ChangeThreadPriority(int thread, int priority) {
    if (priority < 1 || priority > LOWEST_PRIORITY) return KE_ILLEGAL_PRIORITY;
    int result = Sched::ChangePriority(kCpuIOP, thread, priority);
    // Any result that isn't an error becomes KE_OK, so the scheduler's own value doesn't reach the
    // caller.
    return result < 0 ? Ke(result) : KE_OK;
}

int SleepThread() { return Ke(Sched::Sleep(kCpuIOP)); }

int WakeupThread(int thread) { return Ke(Sched::Wakeup(kCpuIOP, thread)); }

int iWakeupThread(int thread) { return WakeupThread(thread); }

int DelayThread(int usec) {
    // A negative value would become a huge delay in the unsigned conversion below.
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

unsigned int GetSystemTimeLow() { return (unsigned int)GetSystemTime(); }

// A null clock counts as 0 ticks, and either output may be null.
void SysClock2USec(const iop_sys_clock *clock, unsigned int *sec, unsigned int *usec) {
    unsigned long long ticks = clock ? ((unsigned long long)clock->hi << 32) | clock->lo : 0;
    const unsigned long long hz = kEeClockHz / kIopClockDivider;
    if (sec) *sec = (unsigned int)(ticks / hz);
    // Only the part below a second is multiplied, which keeps the product within 64 bits and the
    // result below 1000000. Ticks worth a second and a half give sec 1 and usec 500000.
    if (usec) *usec = (unsigned int)(ticks % hz * 1000000 / hz);
}

void USec2SysClock(unsigned int usec, iop_sys_clock *clock) {
    if (!clock) return;
    // Widened before multiplying, as the product outgrows 32 bits; the division rounds down.
    unsigned long long ticks = (unsigned long long)usec * (kEeClockHz / kIopClockDivider) / 1000000;
    clock->lo = (unsigned int)ticks;
    clock->hi = (unsigned int)(ticks >> 32);
}

// The type and the wanted address are ignored; only the size counts.
void *AllocSysMemory(int, unsigned int size, void *) {
    Heap &h = TheHeap();
    std::lock_guard<std::mutex> lk(h.lock);
    // Compared with what is left rather than added to used, where a large size could wrap around.
    // With nothing allocated, 0x180000 fits and 0x180001 doesn't.
    if (size > kIopMemBytes - h.used) return nullptr;
    // A block of size 0 still gets a pointer of its own, and is charged nothing.
    unsigned char *block = (unsigned char *)malloc(kBlockHeader + (size ? size : 1));
    if (!block) return nullptr;
    *(unsigned int *)block = size;
    h.used += size;
    return block + kBlockHeader;
}

int FreeSysMemory(void *block) {
    if (!block) return KE_OK;
    // Steps back to the header to learn the size, so block must be exactly what AllocSysMemory
    // returned and not yet freed.
    unsigned char *start = (unsigned char *)block - kBlockHeader;
    Heap &h = TheHeap();
    std::lock_guard<std::mutex> lk(h.lock);
    h.used -= *(unsigned int *)start;
    free(start);
    return KE_OK;
}

unsigned int QueryTotalFreeMemSize() {
    Heap &h = TheHeap();
    std::lock_guard<std::mutex> lk(h.lock);
    return kIopMemBytes - h.used;
}

// The heap is a byte budget without a layout, so it can't fragment: one block may take all that is
// free.
unsigned int QueryMaxFreeMemSize() { return QueryTotalFreeMemSize(); }

unsigned int QueryMemSize() { return kIopMemBytes; }

int Kprintf(const char *format, ...) {
    va_list args;
    va_start(args, format);
    int n = Print(format, args);
    va_end(args);
    return n;
}

int printf(const char *format, ...) {
    va_list args;
    va_start(args, format);
    int n = Print(format, args);
    va_end(args);
    return n;
}

int NumThreads() { return Sched::NumThreads(kCpuIOP); }

} // namespace Iop

// The string is kept by pointer and must live until another call replaces it; null ends the
// capture.
void IopConsoleCapture(std::string *into, bool echo) {
    Console &c = TheConsole();
    std::lock_guard<std::mutex> lk(c.lock);
    c.capture = into;
    c.echo = echo;
}
