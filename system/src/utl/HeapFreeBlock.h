#pragma once
#include "utl/MemPoison.h"

// The first words of every free region of a heap (a region keeps at least three). The heap's
// address index knows where free blocks start and end, so a block holds no link to the next
// one: following the chain asks the heap that owns the block.
// Free space is poisoned under the address sanitiser: only unchecked code reads it.
struct FreeBlock {
    int mSizeWords;
    int mTimeStamp;
    // Where the stamp index last put the block, while the heap fits by least recently freed: a
    // guess the index checks before it trusts it.
    int mIndexHint;

    // The next free block in address order; null after the last.
    FreeBlock *Next() const;
    int *Words() { return (int *)this; }
    ORV_NO_ASAN int *End() { return (int *)this + mSizeWords; }
};
