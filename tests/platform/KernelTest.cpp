#include "platform/ee/ClockControl.h"
#include "platform/ee/KernelControl.h"
#include "platform/ee/Scheduler.h"
#include "platform/gs/Regs.h"
#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

std::vector<std::string> gLog;
std::vector<std::string> gFaults;

void RecordFault(const char *text) { gFaults.push_back(text); }

int NewSema(int init, int max) {
    SemaParam p = {};
    p.initCount = init;
    p.maxCount = max;
    return CreateSema(&p);
}

int NewThread(void (*entry)(void *), int priority) {
    ThreadParam p = {};
    p.entry = entry;
    p.initPriority = priority;
    p.stackSize = 0x4000;
    return CreateThread(&p);
}

// What one test thread does: log its name, maybe wait, then tell the main thread.
struct Job {
    std::string name;
    int waitOn = -1;
    int done = -1;
    int sleeps = 0;
    int waitResult = 0;
};

void JobEntry(void *arg) {
    Job *job = (Job *)arg;
    for (int i = 0; i < job->sleeps; i++) SleepThread();
    if (job->waitOn >= 0) job->waitResult = WaitSema(job->waitOn);
    gLog.push_back(job->name);
    if (job->done >= 0) SignalSema(job->done);
}

class KernelTest : public testing::Test {
protected:
    void SetUp() override {
        gLog.clear();
        gFaults.clear();
        KernelSetFaultHandler(RecordFault);
        // The main thread's priority once the system is up.
        ChangeThreadPriority(TH_SELF, 2);
        mThreadsBefore = Sched::NumThreads(kCpuEE);
        mDone = NewSema(0, 16);
        ASSERT_GT(mDone, 0);
    }
    void TearDown() override {
        // A thread that signalled the main thread (which then took over) ends once it runs.
        for (int t : mThreads) {
            for (int spins = 0; ReferThreadStatus(t, nullptr) != THS_DORMANT && spins < 1000; spins++) ClockSpin();
            DeleteThread(t);
        }
        DeleteSema(mDone);
        KernelSetFaultHandler(nullptr);
        EXPECT_EQ(Sched::NumThreads(kCpuEE), mThreadsBefore);
    }
    int Start(Job &job, int priority) {
        job.done = mDone;
        int t = NewThread(JobEntry, priority);
        EXPECT_GT(t, 0);
        EXPECT_EQ(StartThread(t, &job), t);
        mThreads.push_back(t);
        return t;
    }
    void WaitDone(int n) {
        for (int i = 0; i < n; i++) ASSERT_EQ(WaitSema(mDone), mDone);
    }

    int mThreadsBefore = 0;
    int mDone = -1;
    std::vector<int> mThreads;
};

TEST_F(KernelTest, LowerThreadsRunWhenTheRunningOneBlocksAndByPriority) {
    Job a{"a"}, b{"b"}, c{"c"};
    Start(a, 5);
    Start(b, 3);
    Start(c, 5);
    // Nothing has run: the main thread (priority 2) has not blocked yet.
    EXPECT_TRUE(gLog.empty());
    WaitDone(3);
    EXPECT_EQ(gLog, (std::vector<std::string>{"b", "a", "c"}));
}

// A kernel call that makes a thread of higher priority ready hands the processor to it at once.
TEST_F(KernelTest, AHigherThreadMadeReadyRunsAtOnce) {
    Job first{"started"};
    Start(first, 1);
    gLog.push_back("main goes on");
    EXPECT_EQ(gLog, (std::vector<std::string>{"started", "main goes on"}));

    gLog.clear();
    int go = NewSema(0, 1);
    Job worker{"signalled"};
    worker.waitOn = go;
    Start(worker, 1);
    EXPECT_TRUE(gLog.empty()) << "it runs up to its wait";
    EXPECT_EQ(SignalSema(go), go);
    gLog.push_back("main goes on");
    EXPECT_EQ(gLog, (std::vector<std::string>{"signalled", "main goes on"}));
    EXPECT_EQ(worker.waitResult, go);

    gLog.clear();
    Job sleeper{"woken"};
    sleeper.sleeps = 1;
    int t = Start(sleeper, 1);
    EXPECT_EQ(WakeupThread(t), t);
    gLog.push_back("main goes on");
    EXPECT_EQ(gLog, (std::vector<std::string>{"woken", "main goes on"}));

    // A ready thread raised above the caller, and the caller lowered below a ready thread.
    gLog.clear();
    Job raised{"raised"}, passed{"passed"};
    int r = Start(raised, 3);
    Start(passed, 3);
    EXPECT_EQ(ChangeThreadPriority(r, 1), 3);
    EXPECT_EQ(gLog, std::vector<std::string>{"raised"});
    EXPECT_EQ(ChangeThreadPriority(TH_SELF, 4), 2);
    EXPECT_EQ(gLog, (std::vector<std::string>{"raised", "passed"}));
    ChangeThreadPriority(TH_SELF, 2);
    WaitDone(5);
    DeleteSema(go);
}

void WakeThread(int, unsigned short, void *arg) { iWakeupThread((int)(intptr_t)arg); }
void SignalFromAlarm(int, unsigned short, void *arg) { iSignalSema((int)(intptr_t)arg); }

// An alarm or a device event that readies a thread of higher priority hands it the processor
// at the next clock read or kernel call of the running thread.
TEST_F(KernelTest, AHigherThreadReadiedByAnAlarmRunsAtTheNextClockRead) {
    Job sleeper{"woken"};
    sleeper.sleeps = 1;
    int t = Start(sleeper, 1);
    ASSERT_GE(SetAlarm(5, WakeThread, (void *)(intptr_t)t), 0);
    EXPECT_TRUE(ClockAdvance(AlarmCycles(6)));
    EXPECT_EQ(gLog, std::vector<std::string>{"woken"});

    // A main-thread loop that waits on a worker's progress finishes, the worker above it or
    // below it.
    int go = NewSema(0, 1);
    Job high{"high"};
    high.waitOn = go;
    Start(high, 1);
    ASSERT_GE(SetAlarm(20, SignalFromAlarm, (void *)(intptr_t)go), 0);
    int spins = 0;
    while (gLog.size() < 2 && spins < 100000) {
        ClockSpin();
        spins++;
    }
    EXPECT_EQ(gLog, (std::vector<std::string>{"woken", "high"}));
    Job low{"low"};
    Start(low, 6);
    for (spins = 0; gLog.size() < 3 && spins < 100000; spins++) ClockSpin();
    EXPECT_EQ(gLog, (std::vector<std::string>{"woken", "high", "low"}));
    WaitDone(3);
    DeleteSema(go);
}

// In real time a device step's clock reads neither run the alarm now due nor hand the processor
// to the thread it readies (that thread could wait for the devices' lock the step holds); the
// first read after the step does both.
TEST_F(KernelTest, AHeldTurnKeepsItsProcessorUntilReleased) {
    int go = NewSema(0, 1);
    Job high{"high"};
    high.waitOn = go;
    Start(high, 1);
    ClockSetMode(kClockReal);
    uint64_t start = ClockCycles();
    ASSERT_GE(SetAlarm(2, SignalFromAlarm, (void *)(intptr_t)go), 0);
    ClockHoldTurn();
    ClockHoldTurn();
    while (ClockCycles() < start + 4 * AlarmCycles(2)) {
    }
    ClockReleaseTurn();
    ClockCycles();
    EXPECT_TRUE(gLog.empty());
    ClockReleaseTurn();
    ClockCycles();
    EXPECT_EQ(gLog, std::vector<std::string>{"high"});
    ClockSetMode(kClockVirtual);
    WaitDone(1);
    DeleteSema(go);
}

void WriteTheRegister(void *) {
    RegWrite(D_SQWC, 0x55);
    gLog.push_back("written");
}

// In real time, too, a wait on a register gives the processor up while it waits: the lower
// thread that ends the wait gets to run.
TEST_F(KernelTest, ARealTimeWaitOnARegisterLetsTheLowerThreadThatEndsItRun) {
    RegWrite(D_SQWC, 0);
    int t = NewThread(WriteTheRegister, 6);
    ASSERT_GT(t, 0);
    mThreads.push_back(t);
    ClockSetMode(kClockReal);
    ASSERT_EQ(StartThread(t, nullptr), t);
    int reads = 0;
    while (RegRead(D_SQWC) != 0x55 && reads < 1000) reads++;
    ClockSetMode(kClockVirtual);
    EXPECT_LT(reads, 1000);
    EXPECT_EQ(gLog, std::vector<std::string>{"written"});
    RegWrite(D_SQWC, 0);
}

TEST_F(KernelTest, RotatingHandsOverToTheSamePriorityOnly) {
    Job same{"same"}, lower{"lower"};
    Start(same, 2);
    Start(lower, 3);
    EXPECT_EQ(RotateThreadReadyQueue(2), 2);
    EXPECT_EQ(gLog, std::vector<std::string>{"same"});
    WaitDone(2);
    EXPECT_EQ(gLog, (std::vector<std::string>{"same", "lower"}));
}

TEST_F(KernelTest, WakeupsBeforeASleepAreCounted) {
    Job sleeper{"sleeper"};
    sleeper.sleeps = 2;
    int t = Start(sleeper, 3);
    // The thread has not run yet: both wake-ups wait for its sleeps.
    EXPECT_EQ(WakeupThread(t), t);
    EXPECT_EQ(WakeupThread(t), t);
    ThreadParam info = {};
    EXPECT_EQ(ReferThreadStatus(t, &info), THS_READY);
    EXPECT_EQ(info.wakeupCount, 2);
    WaitDone(1);
    EXPECT_EQ(gLog, std::vector<std::string>{"sleeper"});
    EXPECT_EQ(CancelWakeupThread(t), 0);
    EXPECT_EQ(WakeupThread(GetThreadId()), -1);
}

TEST_F(KernelTest, SemaphoreCountsAndErrors) {
    int s = NewSema(1, 2);
    ASSERT_GT(s, 0);
    SemaParam info = {};
    EXPECT_EQ(ReferSemaStatus(s, &info), s);
    EXPECT_EQ(info.currentCount, 1);
    EXPECT_EQ(info.maxCount, 2);
    EXPECT_EQ(SignalSema(s), s);
    EXPECT_EQ(SignalSema(s), -1) << "beyond the maximum";
    EXPECT_EQ(PollSema(s), s);
    EXPECT_EQ(PollSema(s), s);
    EXPECT_EQ(PollSema(s), -1) << "at zero";
    EXPECT_EQ(WaitSema(12345678), -1) << "unknown semaphore";
    // A waiter is released when its semaphore goes.
    Job waiter{"released"};
    waiter.waitOn = s;
    Start(waiter, 1);
    Job blocker{"blocker"};
    Start(blocker, 3);
    WaitDone(1);
    EXPECT_EQ(DeleteSema(s), s);
    WaitDone(1);
    EXPECT_EQ(waiter.waitResult, -1);
    EXPECT_EQ(gLog, (std::vector<std::string>{"blocker", "released"}));
    SemaParam bad = {};
    bad.initCount = 3;
    bad.maxCount = 2;
    EXPECT_EQ(CreateSema(&bad), -1);
}

void WakeMain(int, unsigned short, void *arg) {
    gLog.push_back("alarm");
    iWakeupThread((int)(intptr_t)arg);
}

void LogAlarm(int, unsigned short time, void *) { gLog.push_back(std::to_string(time)); }

TEST_F(KernelTest, AlarmsWakeAtTheirCycleInVirtualTime) {
    uint64_t start = ClockCycles();
    ASSERT_GE(SetAlarm(30, LogAlarm, nullptr), 0);
    ASSERT_GE(SetAlarm(10, LogAlarm, nullptr), 0);
    int released = SetAlarm(15, LogAlarm, nullptr);
    ASSERT_GE(released, 0);
    ASSERT_GE(SetAlarm(20, WakeMain, (void *)(intptr_t)GetThreadId()), 0);
    EXPECT_EQ(ReleaseAlarm(released), released);
    EXPECT_EQ(ReleaseAlarm(released), -1);
    EXPECT_EQ(SleepThread(), GetThreadId());
    // The sleep took exactly twenty lines of machine time and no more.
    EXPECT_EQ(ClockCycles() - start, AlarmCycles(20));
    EXPECT_EQ(gLog, (std::vector<std::string>{"10", "alarm"}));
    EXPECT_EQ(AlarmCycles(15734), 294912000ull * 15734 * 286 / 4500000);
    // The last alarm still fires when time moves on.
    ClockAdvance(start + AlarmCycles(30) - ClockCycles());
    EXPECT_EQ(gLog, (std::vector<std::string>{"10", "alarm", "30"}));
}

TEST_F(KernelTest, AWaitThatNothingCanEndIsReported) {
    int s = NewSema(0, 1);
    EXPECT_EQ(WaitSema(s), -1);
    ASSERT_EQ(gFaults.size(), 1u);
    EXPECT_NE(gFaults[0].find("would wait forever"), std::string::npos) << gFaults[0];
    // The semaphore is usable afterwards: the failed wait left it.
    SemaParam info = {};
    ReferSemaStatus(s, &info);
    EXPECT_EQ(info.numWaitThreads, 0);
    DeleteSema(s);
}

struct Unwound {
    bool *flag;
    ~Unwound() { *flag = true; }
};

struct StopJob {
    int sema;
    bool unwound;
    int starts;
};

void BlockForever(void *arg) {
    StopJob *job = (StopJob *)arg;
    job->starts++;
    Unwound guard{&job->unwound};
    WaitSema(job->sema);
    gLog.push_back("never reached");
}

TEST_F(KernelTest, TerminateStopsAThreadAtItsBlockingCall) {
    StopJob job = {NewSema(0, 1), false, 0};
    int t = NewThread(BlockForever, 4);
    mThreads.push_back(t);
    ASSERT_EQ(StartThread(t, &job), t);
    EXPECT_EQ(TerminateThread(t), t) << "a thread that never ran yet";
    EXPECT_EQ(job.starts, 0);
    EXPECT_EQ(ReferThreadStatus(t, nullptr), THS_DORMANT);
    for (int round = 1; round <= 2; round++) {
        job.unwound = false;
        ASSERT_EQ(StartThread(t, &job), t);
        // Waiting lets the lower thread run up to its own wait.
        ThreadParam info = {};
        for (int spins = 0; ReferThreadStatus(t, &info) != THS_WAIT && spins < 1000; spins++) ClockSpin();
        EXPECT_EQ(job.starts, round);
        EXPECT_EQ(ReferThreadStatus(t, &info), THS_WAIT);
        EXPECT_EQ(info.waitType, TSW_SEMA);
        EXPECT_EQ(TerminateThread(t), t);
        EXPECT_TRUE(job.unwound) << "round " << round;
        EXPECT_EQ(ReferThreadStatus(t, nullptr), THS_DORMANT);
    }
    EXPECT_EQ(TerminateThread(t), -1) << "already dormant";
    EXPECT_EQ(TerminateThread(GetThreadId()), -1) << "not itself";
    EXPECT_TRUE(gLog.empty());
    EXPECT_EQ(DeleteThread(t), t);
    mThreads.erase(mThreads.begin());
    EXPECT_EQ(DeleteThread(t), -1);
    DeleteSema(job.sema);
}

void Record(void *arg) { gLog.push_back((const char *)arg); }

TEST_F(KernelTest, ClockEventsRunInCycleThenScheduleOrder) {
    uint64_t start = ClockCycles();
    ClockSchedule(start + 30, Record, (void *)"30");
    ClockSchedule(start + 10, Record, (void *)"10 first");
    int cancelled = ClockSchedule(start + 20, Record, (void *)"20");
    ClockSchedule(start + 10, Record, (void *)"10 second");
    int late = ClockSchedule(start + 60, Record, (void *)"60");
    EXPECT_TRUE(ClockCancel(cancelled));
    EXPECT_EQ(ClockNextEvent(), start + 10);
    EXPECT_TRUE(ClockAdvance(50));
    EXPECT_EQ(ClockCycles(), start + 50);
    EXPECT_EQ(gLog, (std::vector<std::string>{"10 first", "10 second", "30"}));
    EXPECT_FALSE(ClockCancel(cancelled));
    EXPECT_TRUE(ClockCancel(late));
    EXPECT_EQ(gLog.size(), 3u);
}

TEST_F(KernelTest, TheCounterRegisterWrapsWhileTheCountGoesOn) {
    uint64_t now = ClockCycles();
    uint64_t toWrap = (1ull << 32) - (now & 0xFFFFFFFFull);
    ClockAdvance(toWrap - 100);
    unsigned int before = ClockCount();
    uint64_t wide = ClockCycles();
    ClockAdvance(300);
    EXPECT_LT(ClockCount(), before);
    EXPECT_EQ((unsigned int)(ClockCount() - before), 300u);
    EXPECT_EQ(ClockCycles() - wide, 300u);
}

TEST_F(KernelTest, RealTimeKeepsTheCountGoing) {
    uint64_t before = ClockCycles();
    ClockSetMode(kClockReal);
    EXPECT_EQ(ClockGetMode(), kClockReal);
    EXPECT_FALSE(ClockAdvance(1000));
    EXPECT_GE(ClockCycles(), before);
    ClockSetMode(kClockVirtual);
    uint64_t back = ClockCycles();
    EXPECT_GE(back, before);
    EXPECT_TRUE(ClockAdvance(5));
    EXPECT_EQ(ClockCycles(), back + 5);
}

// Work is counted while virtual time stands still, and only the working thread's.
TEST_F(KernelTest, TheWorkClockCountsTheThreadsOwnWork) {
    uint64_t time = ClockCycles(), work = ClockWorkCycles();
    volatile uint64_t sum = 0;
    while (ClockWorkCycles() - work < ClockMsToCycles(2)) sum = sum + 1;
    EXPECT_EQ(ClockCycles(), time);
    uint64_t busy = ClockWorkCycles() - work;
    EXPECT_GE(busy, ClockMsToCycles(2));
    // A host thread that sleeps does no work.
    work = ClockWorkCycles();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_LT(ClockWorkCycles() - work, ClockMsToCycles(10));
}

TEST_F(KernelTest, BadArgumentsAreRefused) {
    ThreadParam p = {};
    p.entry = JobEntry;
    p.initPriority = 128;
    EXPECT_EQ(CreateThread(&p), -1);
    p.entry = nullptr;
    p.initPriority = 1;
    EXPECT_EQ(CreateThread(&p), -1);
    EXPECT_EQ(StartThread(987654, nullptr), -1);
    EXPECT_EQ(ChangeThreadPriority(TH_SELF, -1), -1);
    EXPECT_EQ(ChangeThreadPriority(TH_SELF, 2), 2);
    EXPECT_EQ(SetAlarm(1, nullptr, nullptr), -1);
}

} // namespace
