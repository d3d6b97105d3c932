#pragma once
#include <vector>

class TextStream;

// Values (costs in ms) gathered into buckets of one width from 0: the smallest, largest and
// mean, and how many fell into each bucket, with the running share, for the budget report.
// Negative values are left out; a value past the last bucket grows the list.
class Distribution {
public:
    explicit Distribution(float width);
    void Reset();
    Distribution &operator<<(float value);
    // "Min/Mean/Max: ..." then one line a bucket up to the one where every value is counted.
    void Report(TextStream &out) const;

    int Count() const { return mCount; }
    float Min() const { return mMin; }
    float Max() const { return mMax; }
    float Sum() const { return mSum; }
    const std::vector<int> &Buckets() const { return mBuckets; }

private:
    float mRes;
    float mMin;
    float mMax;
    float mSum;
    int mCount;
    std::vector<int> mBuckets;
};
