#pragma once

// The main processor's kernel calls, by the console library's names: threads, semaphores,
// sleep and wake-up, priorities, alarms and the cache. Errors are -1. Threads run one at a
// time and hand over at blocking calls (WaitSema, SleepThread, RotateThreadReadyQueue,
// TerminateThread), and, as the console's kernel does, to a thread of higher priority made
// ready: at once when the caller's own kernel call readies it, at the running thread's next
// clock read or kernel call when an alarm or a device event does. The "i" forms are for alarm
// handlers and never block.

enum {
    THS_RUN = 0x01,
    THS_READY = 0x02,
    THS_WAIT = 0x04,
    THS_SUSPEND = 0x08,
    THS_DORMANT = 0x10,
};

enum { TSW_SLEEP = 1, TSW_SEMA = 2 };

// The calling thread, for the calls that take a thread id.
enum { TH_SELF = 0 };

struct ThreadParam {
    int status;
    void (*entry)(void *);
    void *stack;
    int stackSize;
    void *gpReg;
    int initPriority;
    int currentPriority;
    unsigned int attr;
    unsigned int option;
    int waitType;
    int waitId;
    int wakeupCount;
};

struct SemaParam {
    int currentCount;
    int maxCount;
    int initCount;
    int numWaitThreads;
    unsigned int attr;
    unsigned int option;
};

// The id of the calling thread; a host thread the kernel did not create (the program's main
// thread) gets the next number the first time it asks.
int GetThreadId();

// The thread is dormant until started; the stack is the caller's (threads run on host stacks).
int CreateThread(ThreadParam *param);
int DeleteThread(int thread);
int StartThread(int thread, void *arg);
// Ends the calling thread; returning from the entry function does the same.
void ExitThread();
void ExitDeleteThread();
// The thread stops at its current blocking call, unwinding its own code; returns once it is
// dormant.
int TerminateThread(int thread);
// The previous priority (0 highest, 127 lowest).
int ChangeThreadPriority(int thread, int priority);
int iChangeThreadPriority(int thread, int priority);
int RotateThreadReadyQueue(int priority);
// The thread's status (THS_*).
int ReferThreadStatus(int thread, ThreadParam *info);

int SleepThread();
int WakeupThread(int thread);
int iWakeupThread(int thread);
// The wake-ups that were pending.
int CancelWakeupThread(int thread);

// The id (above 0) of a semaphore with initCount and maxCount from the record.
int CreateSema(SemaParam *param);
int DeleteSema(int sema);
// The semaphore's id on success.
int SignalSema(int sema);
int iSignalSema(int sema);
int WaitSema(int sema);
int PollSema(int sema);
int iPollSema(int sema);
int ReferSemaStatus(int sema, SemaParam *info);
int iReferSemaStatus(int sema, SemaParam *info);

// Alarms count horizontal-sync periods (15,734 a second); the handler runs as an interrupt.
typedef void AlarmHandler(int id, unsigned short time, void *arg);
int SetAlarm(unsigned short time, AlarmHandler *handler, void *arg);
int iSetAlarm(unsigned short time, AlarmHandler *handler, void *arg);
int ReleaseAlarm(int id);
int iReleaseAlarm(int id);


// The host's caches are coherent: these only mark where the console must write back.
enum { WRITEBACK_DCACHE = 0, INVALIDATE_DCACHE = 1, INVALIDATE_ICACHE = 2, INVALIDATE_CACHE = 4 };
void FlushCache(int mode);
void iFlushCache(int mode);
void SyncDCache(void *start, void *end);
void iSyncDCache(void *start, void *end);
void InvalidDCache(void *start, void *end);
void iInvalidDCache(void *start, void *end);
