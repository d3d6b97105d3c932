#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

// Host threads that draw beside the thread that kicks the GS, all on one job at a time. A job
// shares its work out (each thread takes pieces until none are left) and the caller always runs
// it too, so the caller never waits for a thread that has not begun: Wait closes the job to
// those, then waits only for the ones inside it. On a busy host a thread that is not scheduled
// in time simply misses the job, and the GS's work is still done within the call that asked
// for it. Between jobs the threads spin a little, then sleep.
class GsWorkers {
public:
    // `threads` counts the caller: 1 runs every job on it alone.
    explicit GsWorkers(int threads);
    ~GsWorkers();
    GsWorkers(const GsWorkers &) = delete;
    GsWorkers &operator=(const GsWorkers &) = delete;

    int Count() const { return (int)mThreads.size() + 1; }
    // job(arg, index), index 0 on the caller and 1 to Count() - 1 on the others that join.
    void Run(void (*job)(void *, int), void *arg);
    // The job offered to the others (index 1 up), while the caller goes on; the caller runs it
    // itself (index 0) and then calls Wait, before the next job. With no others the caller runs
    // it here.
    void Start(void (*job)(void *, int), void *arg);
    // No other thread is inside the job.
    bool Idle() const { return (mState.load(std::memory_order_acquire) & kInside) == 0; }
    void Wait();

private:
    void Loop(int index);
    bool Join(unsigned job);
    void Leave();

    // mState: the job's number from bit 33, whether it takes threads yet (bit 32), and how many
    // threads are inside it (the low word).
    static const uint64_t kInside = 0xFFFFFFFFull, kOpen = 1ull << 32;
    static const int kJobShift = 33;

    std::vector<std::thread> mThreads;
    std::mutex mLock;
    std::condition_variable mWake, mDone;
    // Bumped for each job; a thread looks at a job once it sees a new number.
    std::atomic<unsigned> mJob{0};
    std::atomic<uint64_t> mState{0};
    void (*mFunc)(void *, int) = nullptr;
    void *mArg = nullptr;
    bool mQuit = false;
};
