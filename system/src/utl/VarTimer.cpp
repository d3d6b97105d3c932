/*
 * Keeps time in two parts: finished stretches, already scaled by their speed, and the stretch now
 * running, which is scaled when read.
 */
#include "utl/VarTimer.h"
#include "platform/ee/Clock.h"

double VarTimer::RunMs() const {
    if (!mRunning) return 0;
    return (double)(ClockCycles() - mStartCycle) * 1000.0 / (double)kEeClockHz;
}

void VarTimer::Start() {
    if (mRunning) return;
    mStartCycle = ClockCycles();
    mRunning = true;
}

void VarTimer::Stop() {
    if (!mRunning) return;
    mBankedMs += RunMs() * mSpeed;
    mRunning = false;
}

double VarTimer::PreciseMs() const { return mBankedMs + RunMs() * mSpeed; }

void VarTimer::Reset(float ms) {
    mBankedMs = ms;
    if (mRunning) mStartCycle = ClockCycles();
}

void VarTimer::SetSpeed(float speed) {
    if (mRunning) {
        // Banks at the old speed first: 1000 ms at 1, then 500 ms at 0.5, reads 1250.
        Stop();
        mSpeed = speed;
        Start();
    } else {
        mSpeed = speed;
    }
}
