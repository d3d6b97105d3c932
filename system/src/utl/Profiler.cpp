/*
 * Times runs between Start and Stop, and prints and clears the figures once mReportCount runs are
 * in. Each Stop also resets the timer, so runs do not add up.
 */
#include "utl/Profiler.h"
#include "utl/Fail.h"
#include "utl/MakeString.h"
#include "utl/Timer.h"
#include <cfloat>

namespace {
// Larger than a real run time, so the first run sets mMin.
const float kNoRuns = FLT_MAX;
}

Profiler::Profiler(const char *name, int reportCount)
    : mName(name), mMin(kNoRuns), mMax(0), mTotal(0), mCount(0), mReportCount(reportCount) {}

void Profiler::Start() { mTimer.Start(); }

void Profiler::Stop() {
    mTimer.Stop();
    float ms = mTimer.Ms();
    if (ms < mMin) mMin = ms;
    if (ms > mMax) mMax = ms;
    mTotal += ms;
    mCount++;
    // mCount is at least 1 here, so the mean never divides by zero and an mReportCount of 0 prints
    // nothing.
    if (mCount == mReportCount) {
        if (mReportCount != 1) {
            // Four messages: well within the eight that stay valid at once.
            const char *min = FormatTime(mMin);
            const char *max = FormatTime(mMax);
            const char *mean = FormatTime(mTotal / mCount);
            DebugPrint(MakeString("%s: min %s max %s mean %s\n", mName, min, max, mean));
        } else {
            DebugPrint(MakeString("%s: %s\n", mName, FormatTime(mMin)));
        }
        mTotal = 0;
        mCount = 0;
        mMin = kNoRuns;
        mMax = 0;
    }
    mTimer.Reset();
}
