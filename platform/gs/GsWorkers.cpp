#include "platform/gs/GsWorkers.h"
#include <chrono>

namespace {

// A frame's batches come one after another: a thread that waits this long for the next before
// it sleeps mostly never sleeps while the program draws.
const auto kSpin = std::chrono::microseconds(300);

// After a short while a spinning thread gives its processor to whoever waits for one: on a busy
// host the thread setting up the next job may be that one.
inline void Relax(int i) {
    if (i >= 256) {
        std::this_thread::yield();
        return;
    }
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

} // namespace

GsWorkers::GsWorkers(int threads) {
    for (int i = 1; i < threads; i++) mThreads.emplace_back([this, i] { Loop(i); });
}

GsWorkers::~GsWorkers() {
    {
        std::lock_guard<std::mutex> lk(mLock);
        mQuit = true;
        mJob.fetch_add(1);
    }
    mWake.notify_all();
    for (std::thread &t : mThreads) t.join();
}

void GsWorkers::Run(void (*job)(void *, int), void *arg) {
    Start(job, arg);
    if (!mThreads.empty()) job(arg, 0);
    Wait();
}

void GsWorkers::Start(void (*job)(void *, int), void *arg) {
    if (mThreads.empty()) {
        job(arg, 0);
        return;
    }
    {
        std::lock_guard<std::mutex> lk(mLock);
        mFunc = job;
        mArg = arg;
        unsigned n = mJob.load(std::memory_order_relaxed) + 1;
        mState.store((uint64_t)n << kJobShift | kOpen, std::memory_order_release);
        mJob.store(n, std::memory_order_release);
    }
    mWake.notify_all();
}

// Inside the job numbered `job` while it is still open.
bool GsWorkers::Join(unsigned job) {
    uint64_t s = mState.load(std::memory_order_acquire);
    for (;;) {
        if (!(s & kOpen) || (unsigned)(s >> kJobShift) != (job & (0xFFFFFFFFu >> 1))) return false;
        if (mState.compare_exchange_weak(s, s + 1, std::memory_order_acq_rel, std::memory_order_acquire)) return true;
    }
}

void GsWorkers::Leave() {
    uint64_t s = mState.fetch_sub(1, std::memory_order_acq_rel);
    if ((s & kInside) == 1 && !(s & kOpen)) {
        std::lock_guard<std::mutex> lk(mLock);
        mDone.notify_one();
    }
}

void GsWorkers::Wait() {
    if (mThreads.empty()) return;
    mState.fetch_and(~kOpen, std::memory_order_acq_rel);
    // Those inside are usually about done: spin before sleeping.
    auto until = std::chrono::steady_clock::now() + kSpin;
    for (int i = 0; !Idle(); i++) {
        Relax(i);
        if ((i & 63) == 63 && std::chrono::steady_clock::now() >= until) {
            std::unique_lock<std::mutex> lk(mLock);
            mDone.wait(lk, [this] { return Idle(); });
            break;
        }
    }
}

void GsWorkers::Loop(int index) {
    // Jobs are numbered from 1: a thread that starts late still sees the first.
    unsigned seen = 0;
    for (;;) {
        auto until = std::chrono::steady_clock::now() + kSpin;
        for (int i = 0; mJob.load(std::memory_order_acquire) == seen; i++) {
            Relax(i);
            if ((i & 63) == 63 && std::chrono::steady_clock::now() >= until) {
                std::unique_lock<std::mutex> lk(mLock);
                mWake.wait(lk, [&] { return mJob.load(std::memory_order_acquire) != seen; });
                break;
            }
        }
        // Set before the number it came with.
        seen = mJob.load(std::memory_order_acquire);
        if (mQuit) return;
        // The job's fields were written before it opened, and stay while a thread is inside.
        if (!Join(seen)) continue;
        mFunc(mArg, index);
        Leave();
    }
}
