#pragma once
#include "utl/MemPoison.h"

// The first three words of every free region of a heap. The link is a byte offset from the
// block itself (0 ends the chain), so the record stays three 32-bit words on a 64-bit host.
// Free space is poisoned under the address sanitiser: only unchecked code reads it.
struct FreeBlock {
    int mSizeWords;
    int mTimeStamp;
    int mNextOffset;

    ORV_NO_ASAN FreeBlock *Next() const {
        return mNextOffset ? (FreeBlock *)((char *)this + mNextOffset) : nullptr;
    }
    ORV_NO_ASAN void SetNext(FreeBlock *next) {
        mNextOffset = next ? int((char *)next - (char *)this) : 0;
    }
    int *Words() { return (int *)this; }
    ORV_NO_ASAN int *End() { return (int *)this + mSizeWords; }
    // Joins `next` into this block when it starts where this one ends.
    ORV_NO_ASAN bool AttemptMerge(FreeBlock *next, int debug);
};
