/*
 * Sorts by reordering ranks, never the keys. Sort counts all four bytes of every key in one walk,
 * then scatters the ranks once per byte, lowest byte first. mRanks is both the result and the next
 * call's starting order, which is how ties keep an earlier sort's order. Passes swap mRanks and
 * mRanks2, so a pointer from GetRanks must be fetched again after each Sort.
 */
#include "math/RadixSorter.h"
#include <cstring>
#include <new>

RadixSorter::RadixSorter() : mCapacity(0), mCount(0), mRanks(nullptr), mRanks2(nullptr) {
    memset(mHistogram, 0, sizeof(mHistogram));
    memset(mOffset, 0, sizeof(mOffset));
}

RadixSorter::~RadixSorter() {
    delete[] mRanks;
    delete[] mRanks2;
}

RadixSorter &RadixSorter::ResetIndices() {
    for (unsigned int i = 0; i < mCapacity; i++) mRanks[i] = i;
    return *this;
}

RadixSorter &RadixSorter::Sort(const unsigned int *input, unsigned int count, bool isSigned) {
    if (!input || count == 0) return *this;
    // Growing drops the previous order and starts from the input order. If either allocation
    // fails, both arrays go and the capacity returns to 0, so a later call tries again.
    if (count > mCapacity) {
        delete[] mRanks;
        delete[] mRanks2;
        mRanks = new (std::nothrow) unsigned int[count];
        mRanks2 = new (std::nothrow) unsigned int[count];
        if (!mRanks || !mRanks2) {
            delete[] mRanks;
            delete[] mRanks2;
            mRanks = mRanks2 = nullptr;
            mCapacity = mCount = 0;
            return *this;
        }
        mCapacity = count;
        ResetIndices();
    } else if (count != mCount) {
        // Ranks of another count would index outside the input.
        ResetIndices();
    }
    mCount = count;

    memset(mHistogram, 0, sizeof(mHistogram));
    bool sorted = true;
    for (unsigned int i = 0; i < count; i++) {
        unsigned int v = input[mRanks[i]];
        mHistogram[v & 0xff]++;
        mHistogram[256 + ((v >> 8) & 0xff)]++;
        mHistogram[512 + ((v >> 16) & 0xff)]++;
        mHistogram[768 + (v >> 24)]++;
        // Order is checked along the current ranks, and equal keys pass, so an input already in
        // order keeps its ranks and skips the passes.
        if (i > 0 && sorted) {
            unsigned int p = input[mRanks[i - 1]];
            sorted = isSigned ? (int)p <= (int)v : p <= v;
        }
    }
    if (sorted) return *this;

    for (int pass = 0; pass < 4; pass++) {
        const unsigned int *counts = mHistogram + pass * 256;
        int shift = pass * 8;
        unsigned int firstByte = (input[mRanks[0]] >> shift) & 0xff;
        // When every key shares this byte the pass would change nothing, so any key will do as the
        // sample.
        if (counts[firstByte] == count) continue;
        if (isSigned && pass == 3) {
            // In the top byte, values 128 to 255 belong to negative keys and must come first. With
            // 3 negatives, bucket 128 starts at 0 and bucket 0 at 3.
            unsigned int negatives = 0;
            for (int b = 128; b < 256; b++) negatives += counts[b];
            mOffset[0] = negatives;
            for (int b = 1; b < 128; b++) mOffset[b] = mOffset[b - 1] + counts[b - 1];
            mOffset[128] = 0;
            for (int b = 129; b < 256; b++) mOffset[b] = mOffset[b - 1] + counts[b - 1];
        } else {
            mOffset[0] = 0;
            for (int b = 1; b < 256; b++) mOffset[b] = mOffset[b - 1] + counts[b - 1];
        }
        // Walking in the current order keeps keys with equal bytes in that order; without this a
        // pass would undo the lower bytes' work.
        for (unsigned int i = 0; i < count; i++) {
            unsigned int id = mRanks[i];
            mRanks2[mOffset[(input[id] >> shift) & 0xff]++] = id;
        }
        unsigned int *t = mRanks;
        mRanks = mRanks2;
        mRanks2 = t;
    }
    return *this;
}
