/*
 * Keeps running totals of blocks and bytes with their peaks, moved up by Alloc and down by Free.
 */
#pragma once

// The tracker's counters of one heap's blocks outside the pools.
struct HeapStats {
    int mNumAllocs;
    int mBytesAlloc;
    int mBytesReq;
    int mMaxNumAllocs;
    int mMaxBytesAlloc;

    void Alloc(int actBytes, int reqBytes) {
        mNumAllocs++;
        mBytesAlloc += actBytes;
        mBytesReq += reqBytes;
        if (mNumAllocs > mMaxNumAllocs) mMaxNumAllocs = mNumAllocs;
        if (mBytesAlloc > mMaxBytesAlloc) mMaxBytesAlloc = mBytesAlloc;
    }
    // Both sizes must be those given to Alloc, or the totals drift; the peaks stay.
    void Free(int actBytes, int reqBytes) {
        mNumAllocs--;
        mBytesAlloc -= actBytes;
        mBytesReq -= reqBytes;
    }
};
