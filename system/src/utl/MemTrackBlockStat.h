#pragma once

// One row of a table of live memory: the blocks of one tag in one heap.
struct BlockStat {
    const char *mName;
    int mReqSize;
    int mActSize;
    int mMaxReqSize;
    int mCount;
    unsigned char mHeap;
};
