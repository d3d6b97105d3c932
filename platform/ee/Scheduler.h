#pragma once
#include "platform/ee/ClockControl.h"
#include <cstdint>

// The machine's processors and their threads, under the kernels of both processors. Each
// processor runs one of its threads at a time, the highest in priority (lowest number) that is
// ready. The running thread hands over when it blocks, and to a thread of higher priority made
// ready: at once when its own call readies it, at its next clock read or kernel call when an
// event (an alarm, a device) does. In virtual time the whole machine runs one thread at a time,
// so a run repeats exactly; in real time the two processors run side by side.
//
// Each thread is a host thread. Host threads the kernel did not create (the program's main
// thread) join the main processor at their first kernel call that needs it. A handover wakes
// the host thread that takes the processor and no other; in virtual time the thread that blocks
// while nothing is ready moves the clock on itself, so whoever an event readies is handed the
// processor straight from it.

enum SchedCpu { kCpuEE = 0, kCpuIOP = 1, kNumCpus = 2 };

enum SchedStatus {
    kSchedRun = 0x01,
    kSchedReady = 0x02,
    kSchedWait = 0x04,
    kSchedDormant = 0x10,
};

enum SchedWait {
    kSchedWaitNone = 0,
    kSchedWaitSleep = 1,
    kSchedWaitSema = 2,
    kSchedWaitDelay = 3,
    kSchedWaitStop = 4,
};

// Results of the calls below; each kernel turns them into its console's codes.
enum SchedResult {
    kSchedOk = 0,
    kSchedErrUnknownThread = -1,
    kSchedErrUnknownSema = -2,
    kSchedErrIllegalContext = -3,
    kSchedErrNotDormant = -4,
    kSchedErrDormant = -5,
    kSchedErrIllegalPriority = -6,
    kSchedErrSemaZero = -7,
    kSchedErrSemaOverflow = -8,
    kSchedErrDeleted = -9,
    kSchedErrDeadlock = -10,
    kSchedErrNoResource = -11,
    kSchedErrStopped = -12,
};

typedef void SchedEntry(void *arg);

struct SchedThreadInfo {
    int status;
    int priority;
    int initPriority;
    int waitType;
    int waitId;
    int wakeupCount;
    SchedEntry *entry;
    void *stack;
    int stackSize;
    unsigned int attr;
    unsigned int option;
};

struct SchedSemaInfo {
    int count;
    int maxCount;
    int initCount;
    int numWaiting;
    unsigned int attr;
    unsigned int option;
};

struct SchedThreadParams {
    SchedEntry *entry;
    int priority;
    void *stack;
    int stackSize;
    unsigned int attr;
    unsigned int option;
    // Deleted as soon as it ends (a module's start thread).
    bool autoDelete;
};

namespace Sched {

const int kLowestPriority = 127;

// The calling host thread's id on the processor; a host thread the kernel did not create joins
// the main processor here (an id, without taking the processor yet). 0 for a host thread that
// is not one of the processor's threads.
int SelfId(SchedCpu cpu);
bool InInterrupt();
// The processor the calling host thread belongs to (kNumCpus for a host thread of neither);
// reads no shared state, so any thread may ask at any time.
SchedCpu SelfCpu();

int CreateThread(SchedCpu cpu, const SchedThreadParams &params);
int StartThread(SchedCpu cpu, int id, void *arg);
int DeleteThread(SchedCpu cpu, int id);
// A forced stop: the thread leaves its current blocking call by unwinding, and the call
// returns once it is dormant. A thread may not stop itself, nor one the kernel did not create.
int TerminateThread(SchedCpu cpu, int id);
// Ends the calling thread (never returns for a thread the kernel created).
int ExitThread(SchedCpu cpu, bool deleteAfter);
// The previous priority, or an error.
int ChangePriority(SchedCpu cpu, int id, int priority);
// Puts the caller behind the other ready threads of its priority.
int RotateReadyQueue(SchedCpu cpu, int priority);
int ReferThread(SchedCpu cpu, int id, SchedThreadInfo &out);

int Sleep(SchedCpu cpu);
int Wakeup(SchedCpu cpu, int id);
// The wake-ups that were pending, now cleared.
int CancelWakeup(SchedCpu cpu, int id);
// Blocks the caller until the clock has moved on by `cycles`.
int Delay(SchedCpu cpu, uint64_t cycles);

int CreateSema(SchedCpu cpu, int initCount, int maxCount, unsigned int attr, unsigned int option);
int DeleteSema(SchedCpu cpu, int id);
int SignalSema(SchedCpu cpu, int id);
int WaitSema(SchedCpu cpu, int id);
int PollSema(SchedCpu cpu, int id);
int ReferSema(SchedCpu cpu, int id, SchedSemaInfo &out);

// Called, without the kernel's lock, when every thread waits and nothing is scheduled in
// virtual time: the blocking call of the thread that waited last then returns
// kSchedErrDeadlock. The default prints the text and aborts.
typedef void FaultFunc(const char *text);
void SetFaultHandler(FaultFunc *func);

// The processor's threads that exist now (tests check nothing is left over).
int NumThreads(SchedCpu cpu);

} // namespace Sched
