#pragma once

// A stable radix sort of 32-bit keys that gives the sorted order as ranks. Sorting the same
// number of keys again starts from the previous order, so consecutive sorts act as one sort on
// several keys (the last sort's key most significant).
class RadixSorter {
public:
    RadixSorter();
    ~RadixSorter();
    RadixSorter(const RadixSorter &) = delete;
    RadixSorter &operator=(const RadixSorter &) = delete;

    RadixSorter &Sort(const unsigned int *input, unsigned int count, bool isSigned = false);
    // Null when memory ran out.
    const unsigned int *GetRanks() const { return mRanks; }
    RadixSorter &ResetIndices();

private:
    unsigned int mHistogram[4 * 256];
    unsigned int mOffset[256];
    unsigned int mCapacity;
    unsigned int mCount; // keys of the last sort: the order its ranks describe
    unsigned int *mRanks;
    unsigned int *mRanks2;
};
