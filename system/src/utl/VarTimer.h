#pragma once
#include "os/Timer.h"

// A stopwatch whose milliseconds advance at a settable speed, so a song played slower keeps a
// consistent time. Time already banked never changes with the speed.
class VarTimer {
public:
    VarTimer() : mRawTimer(), mAccumMs(0), mSpeed(1.0f) {}

    // Start and Stop do not nest: a second Start while running does nothing.
    void Start();
    void Stop();
    // Sets the time to `ms`, running on from there if it was running.
    void Reset(float ms);
    void SetSpeed(float speed);
    float Ms();

    bool Running() const { return mRawTimer.Running() > 0; }
    float Speed() const { return mSpeed; }

private:
    Timer mRawTimer;
    float mAccumMs;
    float mSpeed;
};
