#pragma once
#include <cstdint>

// A stopwatch whose milliseconds advance at a settable speed, so a song played slower keeps a
// consistent time. Time already banked never changes with the speed. The running stretch is
// counted on the 64-bit cycle count and banked in double, so a clock left running for a long
// song neither wraps with the 32-bit counter (every 14.56 s) nor loses milliseconds to float
// rounding.
class VarTimer {
public:
    VarTimer() : mStartCycle(0), mRunning(false), mBankedMs(0), mSpeed(1.0f) {}

    // Start and Stop do not nest: a second Start while running does nothing.
    void Start();
    void Stop();
    // Sets the time to `ms`, running on from there if it was running.
    void Reset(float ms);
    void SetSpeed(float speed);
    float Ms() const { return (float)PreciseMs(); }
    double PreciseMs() const;

    bool Running() const { return mRunning; }
    float Speed() const { return mSpeed; }

private:
    // Milliseconds of the cycle counter since Start, at speed 1.
    double RunMs() const;

    uint64_t mStartCycle;
    bool mRunning;
    double mBankedMs;
    float mSpeed;
};
