#include "utl/ProfilerTimer.h"
#include "platform/ee/Clock.h"

namespace {
// The processor's cycle counter, so profiles follow virtual time too.
double CycleMs() { return (double)ClockCycles() * 1000.0 / (double)kEeClockHz; }

ProfilerTimer::ClockFunc *gClock = CycleMs;
}

void ProfilerTimer::SetClock(ClockFunc *clock) { gClock = clock ? clock : CycleMs; }

void ProfilerTimer::Start() {
    if (++mRunning == 1) mStart = gClock();
}

void ProfilerTimer::Stop() {
    if (mRunning <= 0) return;
    if (--mRunning == 0) mTotal += gClock() - mStart;
}
