#pragma once
#include "utl/MemPoison.h"

// The first words of every free region of a heap (a region keeps at least three). The heap's
// address index knows where free blocks start and end, so a block holds no link to the next
// one: following the chain asks the heap that owns the block.
// Free space is poisoned under the address sanitiser: only unchecked code reads it.
struct FreeBlock {
    int mSizeWords;
    int mTimeStamp;

    // The next free block in address order; null after the last.
    FreeBlock *Next() const;
    int *Words() { return (int *)this; }
    ORV_NO_ASAN int *End() { return (int *)this + mSizeWords; }
};
