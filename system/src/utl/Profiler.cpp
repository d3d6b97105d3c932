#include "utl/Profiler.h"
#include "os/Debug.h"
#include <cfloat>

namespace {
const float kNoRuns = FLT_MAX;
}

const char *ProfilerFormatTime(float ms) {
    if (ms < 0.001f) return MakeString("%.2fns", ms * 1000000.0f);
    if (ms < 1.0f) return MakeString("%.2fus", ms * 1000.0f);
    if (ms >= 1000.0f) return MakeString("%.2fs", ms / 1000.0f);
    return MakeString("%.2fms", ms);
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
    if (mCount == mReportCount) {
        if (mReportCount != 1) {
            // Four messages: well within the eight that stay valid at once.
            const char *min = ProfilerFormatTime(mMin);
            const char *max = ProfilerFormatTime(mMax);
            const char *mean = ProfilerFormatTime(mTotal / mCount);
            TheDebug << MakeString("%s: min %s max %s mean %s\n", mName, min, max, mean);
        } else {
            TheDebug << MakeString("%s: %s\n", mName, ProfilerFormatTime(mMin));
        }
        mTotal = 0;
        mCount = 0;
        mMin = kNoRuns;
        mMax = 0;
    }
    mTimer.Reset();
}
