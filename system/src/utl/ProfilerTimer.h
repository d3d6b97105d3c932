#pragma once

// The stopwatch of a Profiler run: Start and Stop accumulate, Ms reads, Reset clears. Reads a
// millisecond clock (the processor's cycle counter) that tests can replace.
class ProfilerTimer {
public:
    typedef double ClockFunc();

    ProfilerTimer() : mStart(0), mTotal(0), mRunning(0) {}
    void Start();
    void Stop();
    float Ms() const { return (float)mTotal; }
    void Reset() {
        mTotal = 0;
        mRunning = 0;
    }

    // Null restores the cycle counter.
    static void SetClock(ClockFunc *clock);

private:
    double mStart;
    double mTotal;
    int mRunning;
};
