#pragma once
#include <atomic>
#include <chrono>

// Where one host thread sleeps until another hands it the processor. A wake given before the
// sleep is kept, so the two need no lock between them, and a wake reaches this thread alone.
//
// Asked to, a sleeper first spins for a while: in virtual time the thread that wakes it usually
// does so within a few tens of microseconds, and a spin costs far less than the host's sleep
// and wake-up. Three host threads spin at most at once, and none where the process has a single
// host processor to run on, where a spin would only keep the waker from running.
class HostParker {
public:
    // Returns once woken (the wake is used up), or at `deadline`.
    void Park(bool spin);
    void ParkUntil(std::chrono::steady_clock::time_point deadline);
    void Unpark();

private:
    void Spin();
    void Sleep(const std::chrono::steady_clock::time_point *deadline);
    // 1: a wake waits to be taken; 0: none; -1: the thread sleeps and must be woken.
    std::atomic<int> mState{0};
};
