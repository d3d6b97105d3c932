/*
 * Turns cycle counts into milliseconds, closes one measured interval at a time, and picks a
 * readable unit for a duration.
 */
#include "utl/Timer.h"
#include "utl/MakeString.h"

// The counter's rate holds from the start, so timers read right even before TimerPreInit.
double Timer::sDoubleCycles2Ms = 1000.0 / (double)kEeClockHz;
float Timer::sLowCycles2Ms = (float)(1000.0 / (double)kEeClockHz);
float Timer::sHighCycles2Ms = (float)(1000.0 / (double)kEeClockHz * 4294967295.0);

void Timer::Reset() {
    mLastMs = Ms();
    if (mWorstMs <= mLastMs) {
        mWorstMs = mLastMs;
        mWorstFrame = mFrame;
    }
    mFrame++;
    mCycles = 0;
    mRunning = 0;
    // A worst time is dropped 60 resets after the one that set it, so a single spike fades and the
    // next Reset records afresh.
    if (mWorstFrame + 60 < mFrame) {
        mWorstMs = 0;
        mWorstFrame = 0;
    }
}

void Timer::SetLastMs(float ms) {
    mLastMs = ms;
    if (ms > mWorstMs) mWorstMs = ms;
}

void Timer::Sleep(int ms) {
    if (ms <= 0) return;
    uint64_t start = ClockCycles();
    uint64_t wait = ClockMsToCycles((uint64_t)ms);
    while (ClockCycles() - start < wait) ClockSpin();
}

const char *FormatTime(float ms) {
    // The thresholds compare milliseconds: 0.25 prints as "250.00us" and 1500 as "1.50s".
    if (ms < 0.001f) return MakeString("%.2fns", ms * 1000000.0f);
    if (ms < 1.0f) return MakeString("%.2fus", ms * 1000.0f);
    if (ms >= 1000.0f) return MakeString("%.2fs", ms / 1000.0f);
    return MakeString("%.2fms", ms);
}
