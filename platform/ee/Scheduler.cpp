#include "platform/ee/Scheduler.h"
#include "platform/ee/HostThread.h"
#include "platform/ee/ClockControl.h"
#include "platform/ee/HostParker.h"
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <pthread.h>
#include <set>
#include <thread>
#include <vector>

namespace {

// Thrown through a thread's own code to end it. Not a std::exception, so that handlers for
// those let it pass.
struct ThreadStop {};
struct ThreadExit {
    bool del;
};

// The main thread runs at the highest priority until it lowers itself.
const int kAdoptedPriority = 1;
// How far one pass of a busy-wait moves virtual time: 10 microseconds.
const uint64_t kSpinCycles = kEeClockHz / 100000;

struct KThread {
    int id = 0;
    SchedCpu cpu = kCpuEE;
    bool adopted = false;
    int status = kSchedDormant;
    int priority = 0;
    int initPriority = 0;
    SchedEntry *entry = nullptr;
    void *arg = nullptr;
    void *stack = nullptr;
    int stackSize = 0;
    unsigned int attr = 0;
    unsigned int option = 0;
    bool autoDelete = false;
    int waitType = kSchedWaitNone;
    int waitId = 0;
    int wakeupCount = 0;
    int waitResult = kSchedOk;
    uint64_t readySeq = 0;
    bool stopRequested = false;
    KThread *stopper = nullptr;
    bool deadlocked = false;
    int delayEvent = 0;
    // Its host thread sleeps in WaitTurn until the processor is handed to it.
    HostParker parker;
    bool parked = false;
};

struct KSema {
    int id = 0;
    SchedCpu cpu = kCpuEE;
    int count = 0;
    int maxCount = 0;
    int initCount = 0;
    unsigned int attr = 0;
    unsigned int option = 0;
    std::deque<KThread *> waiters;
};

struct KEvent {
    uint64_t cycle;
    uint64_t seq;
    int id;
    ClockEventFunc *func;
    void *arg;
    bool operator<(const KEvent &o) const { return cycle != o.cycle ? cycle < o.cycle : seq < o.seq; }
};

struct Cpu {
    KThread *owner = nullptr;
    std::vector<KThread *> ready;
};

void DefaultFault(const char *text) {
    fprintf(stderr, "kernel: %s\n", text);
    fflush(stderr);
    abort();
}

typedef std::unique_lock<std::mutex> Lock;

thread_local KThread *tSelf = nullptr;
thread_local bool tInterrupt = false;
thread_local int tHeldTurn = 0;

// The state of both processors' kernels: threads, semaphores, the clock and its events.
class Kernels {
public:
    std::mutex mLock;
    Cpu mCpus[kNumCpus];
    std::map<int, KThread *> mThreads;
    std::map<int, KSema *> mSemas;
    // Kept in order, earliest first: a handful at a time, so a vector's moves cost less than
    // a tree's node made and freed for every delay.
    std::vector<KEvent> mEvents;
    int mNextThread = 1;
    int mNextSema = 1;
    int mNextEvent = 1;
    uint64_t mSeq = 0;
    // Event handlers running now: no thread is given a processor meanwhile.
    int mInterrupt = 0;
    // The waiting thread that moves virtual time on while nothing runs.
    KThread *mIdleRunner = nullptr;
    // Some processor's running thread has a ready thread of higher priority behind it: it hands
    // over at its next kernel call or clock read.
    std::atomic<bool> mPreemptPending{false};
    // The cycle of the earliest event, for clock reads that look without the lock.
    std::atomic<uint64_t> mNextDue{UINT64_MAX};
    std::atomic<int> mMode{kClockVirtual};
    std::atomic<uint64_t> mVirtual{0};
    uint64_t mRealBase = 0;
    std::chrono::steady_clock::time_point mRealOrigin = std::chrono::steady_clock::now();
    Sched::FaultFunc *mFault = DefaultFault;

    bool Virtual() const { return mMode.load() == kClockVirtual; }

    uint64_t Cycles() const {
        if (Virtual()) return mVirtual.load();
        auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::steady_clock::now() - mRealOrigin)
                      .count();
        if (ns < 0) ns = 0;
        // ns * 294912000 / 1e9 is ns * 4608 / 15625, split so that nothing overflows.
        static_assert(kEeClockHz == 294912000, "the reduced fraction below");
        uint64_t q = (uint64_t)ns / 15625u, r = (uint64_t)ns % 15625u;
        return mRealBase + q * 4608u + r * 4608u / 15625u;
    }

    std::chrono::steady_clock::time_point Deadline(uint64_t cycle) const {
        uint64_t delta = cycle > mRealBase ? cycle - mRealBase : 0;
        auto ns = (uint64_t)((unsigned __int128)delta * 1000000000u / kEeClockHz);
        return mRealOrigin + std::chrono::nanoseconds(ns);
    }

    KThread *FindThread(SchedCpu cpu, int id) {
        auto it = mThreads.find(id);
        if (it == mThreads.end() || it->second->cpu != cpu) return nullptr;
        return it->second;
    }

    KSema *FindSema(SchedCpu cpu, int id) {
        auto it = mSemas.find(id);
        if (it == mSemas.end() || it->second->cpu != cpu) return nullptr;
        return it->second;
    }

    bool AnyOwner() const {
        for (const Cpu &c : mCpus)
            if (c.owner) return true;
        return false;
    }

    bool Idle() const {
        if (mInterrupt) return false;
        for (const Cpu &c : mCpus)
            if (c.owner || !c.ready.empty()) return false;
        return true;
    }

    void MakeReady(KThread *t) {
        t->status = kSchedReady;
        t->waitType = kSchedWaitNone;
        t->readySeq = ++mSeq;
        mCpus[t->cpu].ready.push_back(t);
        KThread *owner = mCpus[t->cpu].owner;
        if (owner && t->priority < owner->priority) mPreemptPending.store(true);
    }

    // A ready thread of the processor comes before its running thread.
    bool HigherReady(SchedCpu cpu) const {
        const Cpu &c = mCpus[cpu];
        if (!c.owner) return false;
        for (KThread *t : c.ready)
            if (t->priority < c.owner->priority) return true;
        return false;
    }

    void UpdatePreempt() {
        bool any = false;
        for (int k = 0; k < kNumCpus; k++) any = any || HigherReady((SchedCpu)k);
        mPreemptPending.store(any);
    }

    void Preempt(Lock &lk, KThread *self);
    // The calling thread, when it runs a processor outside an interrupt, hands it over to a
    // ready thread of higher priority.
    void PreemptCaller(Lock &lk);

    void RemoveReady(KThread *t) {
        std::vector<KThread *> &r = mCpus[t->cpu].ready;
        r.erase(std::remove(r.begin(), r.end(), t), r.end());
    }

    KThread *PopBest(Cpu &c) {
        auto best = c.ready.begin();
        for (auto it = c.ready.begin(); it != c.ready.end(); ++it) {
            if ((*it)->priority < (*best)->priority ||
                ((*it)->priority == (*best)->priority && (*it)->readySeq < (*best)->readySeq))
                best = it;
        }
        KThread *t = *best;
        c.ready.erase(best);
        return t;
    }

    // Gives free processors to their best ready threads, the preferred processor first. In
    // virtual time only one thread of the whole machine runs.
    void Dispatch(SchedCpu prefer) {
        if (mInterrupt) return;
        for (int k = 0; k < kNumCpus; k++) {
            Cpu &c = mCpus[(prefer + k) % kNumCpus];
            if (c.owner || c.ready.empty()) continue;
            if (Virtual() && AnyOwner()) break;
            Grant(c, PopBest(c));
        }
    }

    // The processor is t's: its host thread, and no other, is woken.
    void Grant(Cpu &c, KThread *t) {
        t->status = kSchedRun;
        c.owner = t;
        Wake(t);
    }

    void Wake(KThread *t) {
        if (t != tSelf) t->parker.Unpark();
    }

    // The machine has nothing to run: a thread that waits moves the clock on. Another waiting
    // thread is woken for it only when the one that was doing so is gone.
    void WakeIdleRunner() {
        if (!Idle()) return;
        if (mIdleRunner) {
            if (mIdleRunner->parked) Wake(mIdleRunner);
            return;
        }
        for (auto &entry : mThreads) {
            if (entry.second->parked) {
                mIdleRunner = entry.second;
                Wake(mIdleRunner);
                return;
            }
        }
    }

    // Sleeps until woken (or until `deadline`), without the lock meanwhile.
    void Park(Lock &lk, KThread *self, const std::chrono::steady_clock::time_point *deadline = nullptr) {
        self->parked = true;
        lk.unlock();
        if (deadline) self->parker.ParkUntil(*deadline);
        else self->parker.Park(Virtual());
        lk.lock();
        self->parked = false;
    }

    void NoteNextDue() { mNextDue.store(mEvents.empty() ? UINT64_MAX : mEvents.begin()->cycle); }

    int ScheduleLocked(uint64_t cycle, ClockEventFunc *func, void *arg) {
        int id = mNextEvent++;
        if (mNextEvent <= 0) mNextEvent = 1;
        bool first = mEvents.empty() || cycle < mEvents.begin()->cycle;
        KEvent ev{cycle, ++mSeq, id, func, arg};
        mEvents.insert(std::upper_bound(mEvents.begin(), mEvents.end(), ev), ev);
        NoteNextDue();
        // In real time the thread waiting for the earliest event may now wait too long.
        if (first && mIdleRunner && !Virtual()) Wake(mIdleRunner);
        return id;
    }

    bool CancelLocked(int id) {
        for (auto it = mEvents.begin(); it != mEvents.end(); ++it) {
            if (it->id == id) {
                mEvents.erase(it);
                NoteNextDue();
                return true;
            }
        }
        return false;
    }

    void FireFirst(Lock &lk);
    void FireDue(Lock &lk) {
        while (!mEvents.empty() && mEvents.begin()->cycle <= Cycles()) FireFirst(lk);
    }
    void RunIdle(Lock &lk, KThread *self);
    void WaitTurn(Lock &lk, KThread *self);
    void Block(Lock &lk, KThread *self);
    void Claim(Lock &lk, KThread *self);
    void RemoveFromWaits(KThread *t);
    int AfterBlock(Lock &lk, KThread *self);
    void Finish(Lock &lk, KThread *t, bool del);
    KThread *Current(SchedCpu cpu, bool adopt);
};

Kernels &M() {
    // Never destroyed: parked host threads may still wait on it while the program ends.
    static Kernels *sMachine = new Kernels;
    return *sMachine;
}


// Releases what a host thread the kernel did not create holds when that host thread ends.
struct AdoptedGuard {
    KThread *thread = nullptr;
    ~AdoptedGuard() {
        if (!thread) return;
        Kernels &m = M();
        Lock lk(m.mLock);
        Cpu &c = m.mCpus[thread->cpu];
        if (c.owner == thread) c.owner = nullptr;
        m.RemoveFromWaits(thread);
        m.RemoveReady(thread);
        m.mThreads.erase(thread->id);
        if (m.mIdleRunner == thread) m.mIdleRunner = nullptr;
        m.Dispatch(thread->cpu);
        m.WakeIdleRunner();
        delete thread;
        tSelf = nullptr;
    }
};

void Kernels::FireFirst(Lock &lk) {
    KEvent ev = *mEvents.begin();
    mEvents.erase(mEvents.begin());
    NoteNextDue();
    if (Virtual() && mVirtual.load() < ev.cycle) mVirtual.store(ev.cycle);
    mInterrupt++;
    bool was = tInterrupt;
    tInterrupt = true;
    lk.unlock();
    try {
        ev.func(ev.arg);
    } catch (...) {
        fprintf(stderr, "kernel: a clock event handler ended by an exception\n");
    }
    lk.lock();
    tInterrupt = was;
    mInterrupt--;
    Dispatch(kCpuEE);
    // A thread that blocked while the handler ran left the clock to it.
    WakeIdleRunner();
}

void Kernels::RunIdle(Lock &lk, KThread *self) {
    if (mEvents.empty()) {
        if (!Virtual()) {
            // Something outside the machine may still signal.
            Park(lk, self);
            return;
        }
        // Nothing can ever happen again: the waiting call fails instead.
        self->deadlocked = true;
        mCpus[self->cpu].owner = self;
        self->status = kSchedRun;
        return;
    }
    if (!Virtual()) {
        uint64_t due = mEvents.begin()->cycle;
        if (Cycles() < due) {
            auto deadline = Deadline(due);
            Park(lk, self, &deadline);
            return;
        }
    }
    FireFirst(lk);
}

void Kernels::WaitTurn(Lock &lk, KThread *self) {
    while (mCpus[self->cpu].owner != self) {
        if (Idle() && (mIdleRunner == self || !mIdleRunner)) {
            mIdleRunner = self;
            RunIdle(lk, self);
            continue;
        }
        Park(lk, self);
    }
    if (mIdleRunner == self) mIdleRunner = nullptr;
}

// The caller has recorded what it waits for; it gives up its processor until it is its turn.
void Kernels::Block(Lock &lk, KThread *self) {
    if (!Virtual()) FireDue(lk);
    Cpu &c = mCpus[self->cpu];
    if (c.owner == self) c.owner = nullptr;
    Dispatch(self->cpu);
    if (Idle()) mIdleRunner = self;
    WaitTurn(lk, self);
}

// A host thread that joined from outside takes part in scheduling from its first call on.
void Kernels::Claim(Lock &lk, KThread *self) {
    if (mCpus[self->cpu].owner == self) return;
    RemoveReady(self);
    MakeReady(self);
    Dispatch(self->cpu);
    WaitTurn(lk, self);
}

// The caller gives its processor to a ready thread of higher priority and waits its turn, first
// among the ready threads of its own priority.
void Kernels::Preempt(Lock &lk, KThread *self) {
    Cpu &c = mCpus[self->cpu];
    MakeReady(self);
    self->readySeq = 0;
    c.owner = nullptr;
    Dispatch(self->cpu);
    UpdatePreempt();
    WaitTurn(lk, self);
    // A stop asked for meanwhile takes the thread at this point, as at a blocking call.
    if (self->stopRequested && std::uncaught_exceptions() == 0) {
        lk.unlock();
        throw ThreadStop();
    }
}

void Kernels::PreemptCaller(Lock &lk) {
    KThread *self = tSelf;
    if (!self || tInterrupt || mInterrupt || self->stopRequested) return;
    if (mCpus[self->cpu].owner != self) return;
    if (HigherReady(self->cpu)) {
        Preempt(lk, self);
    } else {
        UpdatePreempt();
    }
}

void Kernels::RemoveFromWaits(KThread *t) {
    if (t->waitType == kSchedWaitSema) {
        auto it = mSemas.find(t->waitId);
        if (it != mSemas.end()) {
            std::deque<KThread *> &w = it->second->waiters;
            w.erase(std::remove(w.begin(), w.end(), t), w.end());
        }
    } else if (t->waitType == kSchedWaitDelay) {
        CancelLocked(t->delayEvent);
        t->delayEvent = 0;
    }
    t->waitType = kSchedWaitNone;
}

// The end of a blocking call: a deadlock is reported, a stop unwinds the thread.
int Kernels::AfterBlock(Lock &lk, KThread *self) {
    if (self->deadlocked) {
        self->deadlocked = false;
        RemoveFromWaits(self);
        char text[160];
        snprintf(text, sizeof(text),
                 "every thread is waiting and nothing is scheduled: thread %d would wait forever",
                 self->id);
        Sched::FaultFunc *fault = mFault;
        lk.unlock();
        fault(text);
        lk.lock();
        return kSchedErrDeadlock;
    }
    if (self->stopRequested && std::uncaught_exceptions() == 0) {
        lk.unlock();
        throw ThreadStop();
    }
    return self->waitResult;
}

void Kernels::Finish(Lock &lk, KThread *t, bool del) {
    Cpu &c = mCpus[t->cpu];
    if (c.owner == t) c.owner = nullptr;
    RemoveFromWaits(t);
    RemoveReady(t);
    t->status = kSchedDormant;
    t->stopRequested = false;
    KThread *stopper = t->stopper;
    t->stopper = nullptr;
    if (stopper) {
        // Back to the thread that asked for the stop, before anything else runs.
        stopper->waitType = kSchedWaitNone;
        Grant(c, stopper);
    } else {
        Dispatch(t->cpu);
    }
    if (mIdleRunner == t) mIdleRunner = nullptr;
    if (del || t->autoDelete) {
        mThreads.erase(t->id);
        delete t;
    }
    WakeIdleRunner();
}

KThread *Kernels::Current(SchedCpu cpu, bool adopt) {
    if (tSelf) return tSelf->cpu == cpu ? tSelf : nullptr;
    // Only the main processor takes in host threads: the sound processor's are all created.
    if (!adopt || cpu != kCpuEE || tInterrupt) return nullptr;
    KThread *t = new KThread;
    t->id = mNextThread++;
    t->cpu = cpu;
    t->adopted = true;
    t->status = kSchedRun;
    t->priority = t->initPriority = kAdoptedPriority;
    mThreads[t->id] = t;
    tSelf = t;
    static thread_local AdoptedGuard sGuard;
    sGuard.thread = t;
    return t;
}

void HostThreadMain(KThread *t) {
    Kernels &m = M();
    tSelf = t;
    Lock lk(m.mLock);
    m.WaitTurn(lk, t);
    bool run = !t->stopRequested;
    SchedEntry *entry = t->entry;
    void *arg = t->arg;
    int id = t->id;
    lk.unlock();
    bool del = false;
    if (run) {
        try {
            entry(arg);
        } catch (const ThreadStop &) {
        } catch (const ThreadExit &e) {
            del = e.del;
        } catch (const std::exception &e) {
            fprintf(stderr, "kernel: thread %d ended by an exception: %s\n", id, e.what());
        } catch (...) {
            fprintf(stderr, "kernel: thread %d ended by an exception\n", id);
        }
    }
    lk.lock();
    m.Finish(lk, t, del);
    tSelf = nullptr;
}

void *HostThreadStart(void *t) {
    HostThreadMain((KThread *)t);
    return nullptr;
}

// The calling thread of a blocking call: it must be the processor's own thread, outside an
// interrupt; a host thread joining from outside takes its turn first.
KThread *BlockingCaller(Lock &lk, SchedCpu cpu, int &err) {
    Kernels &m = M();
    KThread *self = m.Current(cpu, true);
    if (!self || tInterrupt) {
        err = kSchedErrIllegalContext;
        return nullptr;
    }
    if (self->stopRequested) {
        if (std::uncaught_exceptions() == 0) {
            lk.unlock();
            throw ThreadStop();
        }
        err = kSchedErrStopped;
        return nullptr;
    }
    m.Claim(lk, self);
    if (m.mPreemptPending.load()) m.PreemptCaller(lk);
    return self;
}

// The caller of a call that does not block: a thread of the processor takes its turn first;
// interrupts and outside agents act at once.
void ClaimIfOwn(Lock &lk, SchedCpu cpu, bool claim) {
    if (!claim || tInterrupt) return;
    Kernels &m = M();
    KThread *self = m.Current(cpu, true);
    if (self && !self->stopRequested) {
        m.Claim(lk, self);
        // An alarm or a device may have readied a thread of higher priority meanwhile.
        if (m.mPreemptPending.load()) m.PreemptCaller(lk);
    }
}

} // namespace

namespace Sched {

int SelfId(SchedCpu cpu) {
    Kernels &m = M();
    Lock lk(m.mLock);
    KThread *t = m.Current(cpu, true);
    return t ? t->id : 0;
}

bool InInterrupt() { return tInterrupt; }

SchedCpu SelfCpu() { return tSelf ? tSelf->cpu : kNumCpus; }

int CreateThread(SchedCpu cpu, const SchedThreadParams &params) {
    Kernels &m = M();
    Lock lk(m.mLock);
    if (!params.entry) return kSchedErrNoResource;
    if (params.priority < 0 || params.priority > kLowestPriority) return kSchedErrIllegalPriority;
    ClaimIfOwn(lk, cpu, true);
    KThread *t = new KThread;
    t->id = m.mNextThread++;
    t->cpu = cpu;
    t->entry = params.entry;
    t->priority = t->initPriority = params.priority;
    t->stack = params.stack;
    t->stackSize = params.stackSize;
    t->attr = params.attr;
    t->option = params.option;
    t->autoDelete = params.autoDelete;
    m.mThreads[t->id] = t;
    return t->id;
}

int StartThread(SchedCpu cpu, int id, void *arg) {
    Kernels &m = M();
    Lock lk(m.mLock);
    ClaimIfOwn(lk, cpu, true);
    KThread *t = m.FindThread(cpu, id);
    if (!t) return kSchedErrUnknownThread;
    if (t->status != kSchedDormant) return kSchedErrNotDormant;
    t->arg = arg;
    t->priority = t->initPriority;
    t->wakeupCount = 0;
    t->stopRequested = false;
    t->waitResult = kSchedOk;
    // A bare host thread: std::thread's start record would be freed by the new thread after it
    // leaves the machine, through whatever heap global delete is routed to, beside the thread
    // that runs the processor.
    pthread_t host;
    if (pthread_create(&host, nullptr, HostThreadStart, t) != 0) return kSchedErrNoResource;
    pthread_detach(host);
    m.MakeReady(t);
    m.Dispatch(cpu);
    m.PreemptCaller(lk);
    return kSchedOk;
}

int DeleteThread(SchedCpu cpu, int id) {
    Kernels &m = M();
    Lock lk(m.mLock);
    ClaimIfOwn(lk, cpu, true);
    KThread *t = m.FindThread(cpu, id);
    if (!t) return kSchedErrUnknownThread;
    if (t == tSelf || t->status != kSchedDormant) return kSchedErrNotDormant;
    m.mThreads.erase(id);
    delete t;
    return kSchedOk;
}

int TerminateThread(SchedCpu cpu, int id) {
    Kernels &m = M();
    Lock lk(m.mLock);
    int err = kSchedOk;
    KThread *self = BlockingCaller(lk, cpu, err);
    if (!self) return err;
    KThread *t = m.FindThread(cpu, id);
    if (!t) return kSchedErrUnknownThread;
    if (t == self || t->adopted) return kSchedErrIllegalContext;
    if (t->status == kSchedDormant) return kSchedErrDormant;
    m.RemoveFromWaits(t);
    m.RemoveReady(t);
    t->stopRequested = true;
    t->stopper = self;
    self->status = kSchedWait;
    self->waitType = kSchedWaitStop;
    self->waitId = id;
    m.Grant(m.mCpus[cpu], t);
    m.WaitTurn(lk, self);
    self->waitType = kSchedWaitNone;
    return kSchedOk;
}

int ExitThread(SchedCpu cpu, bool deleteAfter) {
    KThread *t = tSelf;
    if (!t || t->cpu != cpu || t->adopted || tInterrupt) return kSchedErrIllegalContext;
    throw ThreadExit{deleteAfter};
}

int ChangePriority(SchedCpu cpu, int id, int priority) {
    Kernels &m = M();
    Lock lk(m.mLock);
    if (priority < 0 || priority > kLowestPriority) return kSchedErrIllegalPriority;
    ClaimIfOwn(lk, cpu, true);
    KThread *t = id == 0 ? m.Current(cpu, true) : m.FindThread(cpu, id);
    if (!t) return kSchedErrUnknownThread;
    if (t->status == kSchedDormant) return kSchedErrDormant;
    int old = t->priority;
    t->priority = priority;
    if (t->status == kSchedReady) t->readySeq = ++m.mSeq;
    // A ready thread raised above the caller, or the caller lowered below one, takes over.
    m.UpdatePreempt();
    m.PreemptCaller(lk);
    return old;
}

int RotateReadyQueue(SchedCpu cpu, int priority) {
    Kernels &m = M();
    Lock lk(m.mLock);
    if (priority < 0 || priority > kLowestPriority) return kSchedErrIllegalPriority;
    int err = kSchedOk;
    KThread *self = BlockingCaller(lk, cpu, err);
    if (!self) return err;
    if (self->priority != priority) return kSchedOk;
    bool other = false;
    for (KThread *t : m.mCpus[cpu].ready) other = other || t->priority == priority;
    if (!other) return kSchedOk;
    m.MakeReady(self);
    m.mCpus[cpu].owner = nullptr;
    m.Dispatch(cpu);
    m.WaitTurn(lk, self);
    return m.AfterBlock(lk, self);
}

int ReferThread(SchedCpu cpu, int id, SchedThreadInfo &out) {
    Kernels &m = M();
    Lock lk(m.mLock);
    KThread *t = id == 0 ? m.Current(cpu, true) : m.FindThread(cpu, id);
    if (!t) return kSchedErrUnknownThread;
    out.status = t->status;
    out.priority = t->priority;
    out.initPriority = t->initPriority;
    out.waitType = t->waitType;
    out.waitId = t->waitId;
    out.wakeupCount = t->wakeupCount;
    out.entry = t->entry;
    out.stack = t->stack;
    out.stackSize = t->stackSize;
    out.attr = t->attr;
    out.option = t->option;
    return t->status;
}

int Sleep(SchedCpu cpu) {
    Kernels &m = M();
    Lock lk(m.mLock);
    int err = kSchedOk;
    KThread *self = BlockingCaller(lk, cpu, err);
    if (!self) return err;
    if (self->wakeupCount > 0) {
        self->wakeupCount--;
        return kSchedOk;
    }
    self->status = kSchedWait;
    self->waitType = kSchedWaitSleep;
    self->waitId = 0;
    self->waitResult = kSchedOk;
    m.Block(lk, self);
    return m.AfterBlock(lk, self);
}

int Wakeup(SchedCpu cpu, int id) {
    Kernels &m = M();
    Lock lk(m.mLock);
    ClaimIfOwn(lk, cpu, !tInterrupt);
    KThread *t = m.FindThread(cpu, id);
    if (!t) return kSchedErrUnknownThread;
    if (t == tSelf && !tInterrupt) return kSchedErrIllegalContext;
    if (t->status == kSchedDormant) return kSchedErrDormant;
    if (t->status == kSchedWait && t->waitType == kSchedWaitSleep) {
        t->waitResult = kSchedOk;
        m.MakeReady(t);
        m.Dispatch(cpu);
        m.PreemptCaller(lk);
    } else {
        t->wakeupCount++;
    }
    return kSchedOk;
}

int CancelWakeup(SchedCpu cpu, int id) {
    Kernels &m = M();
    Lock lk(m.mLock);
    KThread *t = id == 0 ? m.Current(cpu, true) : m.FindThread(cpu, id);
    if (!t) return kSchedErrUnknownThread;
    int n = t->wakeupCount;
    t->wakeupCount = 0;
    return n;
}

namespace {
void DelayDone(void *arg) {
    Kernels &m = M();
    Lock lk(m.mLock);
    KThread *t = (KThread *)arg;
    if (t->status == kSchedWait && t->waitType == kSchedWaitDelay) {
        t->delayEvent = 0;
        t->waitResult = kSchedOk;
        m.MakeReady(t);
        m.Dispatch(t->cpu);
    }
}
}

int Delay(SchedCpu cpu, uint64_t cycles) {
    Kernels &m = M();
    Lock lk(m.mLock);
    int err = kSchedOk;
    KThread *self = BlockingCaller(lk, cpu, err);
    if (!self) return err;
    self->status = kSchedWait;
    self->waitType = kSchedWaitDelay;
    self->waitId = 0;
    self->waitResult = kSchedOk;
    self->delayEvent = m.ScheduleLocked(m.Cycles() + cycles, DelayDone, self);
    m.Block(lk, self);
    return m.AfterBlock(lk, self);
}

int CreateSema(SchedCpu cpu, int initCount, int maxCount, unsigned int attr, unsigned int option) {
    Kernels &m = M();
    Lock lk(m.mLock);
    if (maxCount < 1 || initCount < 0 || initCount > maxCount) return kSchedErrNoResource;
    ClaimIfOwn(lk, cpu, true);
    KSema *s = new KSema;
    s->id = m.mNextSema++;
    s->cpu = cpu;
    s->count = s->initCount = initCount;
    s->maxCount = maxCount;
    s->attr = attr;
    s->option = option;
    m.mSemas[s->id] = s;
    return s->id;
}

int DeleteSema(SchedCpu cpu, int id) {
    Kernels &m = M();
    Lock lk(m.mLock);
    ClaimIfOwn(lk, cpu, true);
    KSema *s = m.FindSema(cpu, id);
    if (!s) return kSchedErrUnknownSema;
    for (KThread *t : s->waiters) {
        t->waitResult = kSchedErrDeleted;
        m.MakeReady(t);
    }
    m.mSemas.erase(id);
    delete s;
    m.Dispatch(cpu);
    m.PreemptCaller(lk);
    return kSchedOk;
}

int SignalSema(SchedCpu cpu, int id) {
    Kernels &m = M();
    Lock lk(m.mLock);
    ClaimIfOwn(lk, cpu, true);
    KSema *s = m.FindSema(cpu, id);
    if (!s) return kSchedErrUnknownSema;
    if (!s->waiters.empty()) {
        KThread *t = s->waiters.front();
        s->waiters.pop_front();
        t->waitResult = kSchedOk;
        m.MakeReady(t);
        m.Dispatch(cpu);
        m.PreemptCaller(lk);
        return kSchedOk;
    }
    if (s->count >= s->maxCount) return kSchedErrSemaOverflow;
    s->count++;
    return kSchedOk;
}

int WaitSema(SchedCpu cpu, int id) {
    Kernels &m = M();
    Lock lk(m.mLock);
    int err = kSchedOk;
    KThread *self = BlockingCaller(lk, cpu, err);
    if (!self) return err;
    KSema *s = m.FindSema(cpu, id);
    if (!s) return kSchedErrUnknownSema;
    if (s->count > 0) {
        s->count--;
        return kSchedOk;
    }
    self->status = kSchedWait;
    self->waitType = kSchedWaitSema;
    self->waitId = id;
    self->waitResult = kSchedOk;
    s->waiters.push_back(self);
    m.Block(lk, self);
    return m.AfterBlock(lk, self);
}

int PollSema(SchedCpu cpu, int id) {
    Kernels &m = M();
    Lock lk(m.mLock);
    KSema *s = m.FindSema(cpu, id);
    if (!s) return kSchedErrUnknownSema;
    if (s->count <= 0) return kSchedErrSemaZero;
    s->count--;
    return kSchedOk;
}

int ReferSema(SchedCpu cpu, int id, SchedSemaInfo &out) {
    Kernels &m = M();
    Lock lk(m.mLock);
    KSema *s = m.FindSema(cpu, id);
    if (!s) return kSchedErrUnknownSema;
    out.count = s->count;
    out.maxCount = s->maxCount;
    out.initCount = s->initCount;
    out.numWaiting = (int)s->waiters.size();
    out.attr = s->attr;
    out.option = s->option;
    return kSchedOk;
}

void SetFaultHandler(FaultFunc *func) {
    Kernels &m = M();
    Lock lk(m.mLock);
    m.mFault = func ? func : DefaultFault;
}

int NumThreads(SchedCpu cpu) {
    Kernels &m = M();
    Lock lk(m.mLock);
    int n = 0;
    for (auto &entry : m.mThreads) n += entry.second->cpu == cpu && !entry.second->adopted;
    return n;
}

} // namespace Sched

void ClockSetMode(ClockMode mode) {
    Kernels &m = M();
    Lock lk(m.mLock);
    if (m.mMode.load() == mode) return;
    uint64_t now = m.Cycles();
    if (mode == kClockReal) {
        m.mRealBase = now;
        m.mRealOrigin = std::chrono::steady_clock::now();
    } else {
        m.mVirtual.store(now);
    }
    m.mMode.store(mode);
    // Whoever waits re-reads the clock.
    for (auto &entry : m.mThreads)
        if (entry.second->parked) m.Wake(entry.second);
}

ClockMode ClockGetMode() { return (ClockMode)M().mMode.load(); }

bool ClockFollowsHost() { return ClockGetMode() == kClockReal; }

bool OnSoundProcessor() { return Sched::SelfCpu() == kCpuIOP; }

namespace {
// A clock read is where the running thread learns what alarms and devices did meanwhile: in
// real time the events now due run here, and a thread of higher priority they readied takes
// over.
// `now` is the clock as read; false when nothing ran, so that it is still the time.
bool AtClockRead(uint64_t now) {
    Kernels &m = M();
    bool due = !m.Virtual() && m.mNextDue.load() <= now;
    if (!due && !m.mPreemptPending.load()) return false;
    if (tInterrupt || tHeldTurn) return false;
    Lock lk(m.mLock);
    if (due) m.FireDue(lk);
    if (m.mPreemptPending.load()) m.PreemptCaller(lk);
    return true;
}
}

uint64_t ClockCycles() {
    Kernels &m = M();
    uint64_t now = m.Cycles();
    return AtClockRead(now) ? m.Cycles() : now;
}

unsigned int ClockCount() { return (unsigned int)ClockCycles(); }

void ClockHoldTurn() { tHeldTurn++; }
void ClockReleaseTurn() { tHeldTurn--; }

int ClockSchedule(uint64_t cycle, ClockEventFunc *func, void *arg) {
    if (!func) return 0;
    Kernels &m = M();
    Lock lk(m.mLock);
    return m.ScheduleLocked(cycle, func, arg);
}

bool ClockCancel(int id) {
    Kernels &m = M();
    Lock lk(m.mLock);
    return m.CancelLocked(id);
}

uint64_t ClockNextEvent() {
    Kernels &m = M();
    Lock lk(m.mLock);
    return m.mEvents.empty() ? UINT64_MAX : m.mEvents.begin()->cycle;
}

bool ClockAdvance(uint64_t cycles) {
    Kernels &m = M();
    Lock lk(m.mLock);
    if (!m.Virtual()) return false;
    uint64_t target = m.mVirtual.load() + cycles;
    while (!m.mEvents.empty() && m.mEvents.begin()->cycle <= target) m.FireFirst(lk);
    if (m.mVirtual.load() < target) m.mVirtual.store(target);
    // The events may have readied a thread of higher priority.
    if (m.mPreemptPending.load()) m.PreemptCaller(lk);
    return true;
}

void ClockSpin() {
    // A thread of a processor waits for the pass: the other threads run meanwhile and the clock
    // moves on (in virtual time once every thread waits), running what falls due.
    KThread *self = tSelf;
    if (!tInterrupt && (self || !Sched::InInterrupt())) {
        SchedCpu cpu = self ? self->cpu : kCpuEE;
        if (Sched::Delay(cpu, kSpinCycles) == kSchedOk) return;
    }
    if (ClockAdvance(kSpinCycles)) return;
    {
        Kernels &m = M();
        Lock lk(m.mLock);
        m.FireDue(lk);
    }
    std::this_thread::yield();
}
