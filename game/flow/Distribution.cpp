/*
 * Counts samples into equal-width buckets and prints a table whose percentage is cumulative.
 * Samples arrive through the stream operator, which stretches the bucket list on demand, and
 * Report walks it from 0.
 */
#include "game/flow/Distribution.h"
#include "os/Debug.h"
#include "utl/MakeString.h"
#include "utl/TextStream.h"
#include <algorithm>

Distribution::Distribution(float width) : mRes(width), mMin(0), mMax(0), mSum(0), mCount(0) {
    ORV_ASSERT_MSG(mRes > 0.0f, "mRes > 0.0f");
    // A width that is not positive would divide by it; checked in every configuration.
    if (!(mRes > 0.0f)) mRes = 1.0f;
    Reset();
}

void Distribution::Reset() {
    mCount = 0;
    mSum = 0;
    // Starts with room for values up to about 10: width 0.5 gives 20 buckets.
    mBuckets.assign((size_t)(int)(10.0f / mRes), 0);
}

Distribution &Distribution::operator<<(float value) {
    // Written as a negated test so that NaN is dropped along with negatives.
    if (!(value >= 0)) return *this;
    if (mCount == 0) {
        mMin = mMax = value;
    } else {
        mMin = std::min(mMin, value);
        mMax = std::max(mMax, value);
    }
    size_t index = (size_t)(value / mRes);
    // Value 12 at width 0.5 has index 24, so 20 buckets become 48; index + 1 covers index 0 in an
    // empty list.
    if (index >= mBuckets.size()) mBuckets.resize(std::max(index * 2, index + 1), 0);
    mBuckets[index]++;
    mCount++;
    mSum += value;
    return *this;
}

void Distribution::Report(TextStream &out) const {
    float mean = mCount ? mSum / mCount : 0.0f;
    out << MakeString("Min/Mean/Max: %.2f/%.2f/%.2f\n", mMin, mean, mMax);
    if (mCount == 0) return;
    float lo = 0;
    int acc = 0;
    for (size_t i = 0; i < mBuckets.size(); i++) {
        int n = mBuckets[i];
        acc += n;
        out << MakeString("[%.1f, %.1f): %5d (%3.1f%%)\n", lo, lo + mRes, n, acc * 100.0f / mCount);
        if (acc >= mCount) break;
        lo += mRes;
    }
}
