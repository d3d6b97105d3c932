#pragma once

// The sound processor's kernel calls, by its library's names, in a namespace of their own: the
// sound module is built apart from the game and its names must not meet the main processor's.
// The sound processor runs its threads one at a time under its own lock, on the machine's one
// clock. Results: 0 (KE_OK) or an id, negative KE_ codes on failure.
namespace Iop {

enum {
    KE_OK = 0,
    KE_ILLEGAL_CONTEXT = -100,
    KE_NO_MEMORY = -400,
    KE_ILLEGAL_PRIORITY = -403,
    KE_ILLEGAL_THID = -406,
    KE_UNKNOWN_THID = -407,
    KE_UNKNOWN_SEMID = -408,
    KE_DORMANT = -413,
    KE_NOT_DORMANT = -414,
    KE_SEMA_ZERO = -419,
    KE_SEMA_OVF = -420,
    KE_WAIT_DELETE = -425,
};

// The sound processor's priorities run from 1 (highest) to 126.
enum { TH_SELF = 0, LOWEST_PRIORITY = 126 };

struct IopThreadParam {
    unsigned int attr;
    unsigned int option;
    void (*thread)(void *);
    int stacksize;
    int priority;
};

struct IopSemaParam {
    unsigned int attr;
    unsigned int option;
    int initial;
    int max;
};

// The console's clock record: the counter's low and high 32 bits.
struct iop_sys_clock {
    unsigned int lo;
    unsigned int hi;
};

// The thread attribute of C code.
const unsigned int TH_C = 0x02000000;

int CreateThread(IopThreadParam *param);
int StartThread(int thread, void *arg);
int DeleteThread(int thread);
// A forced stop: the thread leaves its current blocking call by unwinding and becomes dormant.
int TerminateThread(int thread);
void ExitThread();
int GetThreadId();
int ChangeThreadPriority(int thread, int priority);
int SleepThread();
int WakeupThread(int thread);
int iWakeupThread(int thread);
int DelayThread(int usec);

int CreateSema(IopSemaParam *param);
int DeleteSema(int sema);
int SignalSema(int sema);
int iSignalSema(int sema);
int WaitSema(int sema);
int PollSema(int sema);

// The sound processor's counter: the machine's clock at an eighth of the rate.
unsigned long long GetSystemTime();
// Its low 32 bits, which wrap every 116.5 s.
unsigned int GetSystemTimeLow();
// Counter ticks to seconds and microseconds, and microseconds to ticks.
void SysClock2USec(const iop_sys_clock *clock, unsigned int *sec, unsigned int *usec);
void USec2SysClock(unsigned int usec, iop_sys_clock *clock);

// The heap: the sound processor's 2 MB, of which the kernel and the console's driver modules
// hold kIopSystemBytes from the start. A block is null when it does not fit in what is free.
const unsigned int kIopMemBytes = 0x200000;
const unsigned int kIopSystemBytes = 0x80000;
void *AllocSysMemory(int type, unsigned int size, void *addr);
int FreeSysMemory(void *block);
unsigned int QueryTotalFreeMemSize();
unsigned int QueryMaxFreeMemSize();
unsigned int QueryMemSize();

// What the sound processor prints: Kprintf from the kernel, printf from its C library. Both
// go to the host's standard error, and to a capture a test may hold.
int Kprintf(const char *format, ...) __attribute__((format(printf, 1, 2)));
int printf(const char *format, ...) __attribute__((format(printf, 1, 2)));

} // namespace Iop
