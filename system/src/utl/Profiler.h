#pragma once
#include "utl/ProfilerTimer.h"

// Measures a named stretch of work over several runs and prints the minimum, maximum and mean
// to the debug output every `reportCount` runs (just the run's time when that is 1).
class Profiler {
public:
    Profiler(const char *name, int reportCount);
    void Start();
    void Stop();

private:
    const char *mName;
    ProfilerTimer mTimer;
    float mMin;
    float mMax;
    float mTotal;
    int mCount;
    int mReportCount;
};
