#include "platform/ee/HostParker.h"
#include <cerrno>
#include <ctime>
#include <linux/futex.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

const auto kSpinTime = std::chrono::microseconds(200);
const int kMaxSpinners = 3;

std::atomic<int> gSpinners{0};

bool MayRunSideBySide() {
    static const bool sMany = [] {
        cpu_set_t set;
        return sched_getaffinity(0, sizeof(set), &set) != 0 || CPU_COUNT(&set) > 1;
    }();
    return sMany;
}

inline void Relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// Sleeps while the word holds -1, until woken or (with `at`) that moment of the monotonic
// clock; false once that moment has passed.
bool FutexWait(std::atomic<int> *word, const timespec *at) {
    long r = at ? syscall(SYS_futex, (int *)word, FUTEX_WAIT_BITSET | FUTEX_PRIVATE_FLAG, -1, at, nullptr,
                          FUTEX_BITSET_MATCH_ANY)
                : syscall(SYS_futex, (int *)word, FUTEX_WAIT_PRIVATE, -1, nullptr, nullptr, 0);
    return !(r != 0 && errno == ETIMEDOUT);
}

void FutexWake(std::atomic<int> *word) { syscall(SYS_futex, (int *)word, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0); }

} // namespace

void HostParker::Park(bool spin) {
    if (spin && MayRunSideBySide()) Spin();
    Sleep(nullptr);
}

void HostParker::ParkUntil(std::chrono::steady_clock::time_point deadline) { Sleep(&deadline); }

void HostParker::Unpark() {
    if (mState.exchange(1, std::memory_order_release) == -1) FutexWake(&mState);
}

void HostParker::Spin() {
    if (gSpinners.fetch_add(1, std::memory_order_relaxed) < kMaxSpinners) {
        auto start = std::chrono::steady_clock::now(), now = start;
        for (int i = 0; mState.load(std::memory_order_relaxed) != 1; i++) {
            // Past the first stretch the host's other work goes first, the waker's included.
            if (now - start < kSpinTime / 4) Relax();
            else sched_yield();
            if ((i & 15) == 15 && (now = std::chrono::steady_clock::now()) - start >= kSpinTime) break;
        }
    }
    gSpinners.fetch_sub(1, std::memory_order_relaxed);
}

void HostParker::Sleep(const std::chrono::steady_clock::time_point *deadline) {
    timespec at = {};
    if (deadline) {
        // steady_clock is the host's monotonic clock, the one FUTEX_WAIT_BITSET measures by.
        auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline->time_since_epoch()).count();
        if (ns < 0) ns = 0;
        at.tv_sec = (time_t)(ns / 1000000000);
        at.tv_nsec = (long)(ns % 1000000000);
    }
    for (;;) {
        int s = mState.load(std::memory_order_acquire);
        if (s == 1) {
            if (mState.compare_exchange_weak(s, 0, std::memory_order_acquire)) return;
            continue;
        }
        if (s == 0 && !mState.compare_exchange_weak(s, -1, std::memory_order_acquire)) continue;
        if (!FutexWait(&mState, deadline ? &at : nullptr)) {
            // Nobody woke it in time: the sleep is over, and a wake that came meanwhile is taken.
            mState.store(0, std::memory_order_release);
            return;
        }
    }
}
