#pragma once
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

// Host threads that draw beside the thread that kicks the GS, all on one job at a time: the
// job runs on each of them and on the caller, and Run returns once every one has finished it,
// so the GS's work is done within the call that asked for it. Between jobs the threads spin a
// little, then sleep.
class GsWorkers {
public:
    // `threads` counts the caller: 1 runs every job on it alone.
    explicit GsWorkers(int threads);
    ~GsWorkers();
    GsWorkers(const GsWorkers &) = delete;
    GsWorkers &operator=(const GsWorkers &) = delete;

    int Count() const { return (int)mThreads.size() + 1; }
    // job(arg, index), index 0 on the caller and 1 to Count() - 1 on the others.
    void Run(void (*job)(void *, int), void *arg);
    // The job on the others alone (index 1 up), while the caller goes on; Wait (or Run) before
    // the next. With no others the caller runs it here.
    void Start(void (*job)(void *, int), void *arg);
    bool Idle() const { return mBusy.load(std::memory_order_acquire) == 0; }
    void Wait();

private:
    void Loop(int index);

    std::vector<std::thread> mThreads;
    std::mutex mLock;
    std::condition_variable mWake, mDone;
    // Bumped for each job; a thread runs a job once it sees a new number.
    std::atomic<unsigned> mJob{0};
    std::atomic<int> mBusy{0};
    void (*mFunc)(void *, int) = nullptr;
    void *mArg = nullptr;
    bool mQuit = false;
};
