#include "utl/ProfilerTimer.h"
#include <chrono>

namespace {
double HostMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

ProfilerTimer::ClockFunc *gClock = HostMs;
}

void ProfilerTimer::SetClock(ClockFunc *clock) { gClock = clock ? clock : HostMs; }

void ProfilerTimer::Start() {
    if (++mRunning == 1) mStart = gClock();
}

void ProfilerTimer::Stop() {
    if (mRunning <= 0) return;
    if (--mRunning == 0) mTotal += gClock() - mStart;
}
