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
        mBusy.store((int)mThreads.size());
        mJob.fetch_add(1, std::memory_order_release);
    }
    mWake.notify_all();
}

void GsWorkers::Wait() {
    // The others are usually about done: spin before sleeping.
    auto until = std::chrono::steady_clock::now() + kSpin;
    for (int i = 0; mBusy.load(std::memory_order_acquire) != 0; i++) {
        Relax(i);
        if ((i & 63) == 63 && std::chrono::steady_clock::now() >= until) {
            std::unique_lock<std::mutex> lk(mLock);
            mDone.wait(lk, [this] { return mBusy.load(std::memory_order_acquire) == 0; });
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
        // The job's fields were written before its number, and stay until every thread is done
        // with it.
        seen = mJob.load(std::memory_order_acquire);
        if (mQuit) return;
        mFunc(mArg, index);
        if (mBusy.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            std::lock_guard<std::mutex> lk(mLock);
            mDone.notify_one();
        }
    }
}
