#pragma once

// A relocatable block of a handle heap. The block's first 16 bytes point back at the handle
// and hold its lock count; the caller's data follows. Compaction moves unlocked blocks, and
// takes every block of the heap for a handle block: nothing but MemAllocH may allocate while a
// handle heap is current.
class MemHandle {
public:
    struct Block {
        MemHandle *mPtr;
        int mLockCnt;
        int mUnused;
    };

    // A locked block never moves; returns the data.
    void *Lock();
    void Unlock();
    bool Locked() const { return mMem->mLockCnt > 0; }

    Block *mMem;
};

static_assert(sizeof(MemHandle::Block) == 16, "handle blocks keep a 16-byte prefix");

MemHandle *MemAllocH(int bytes, const char *name);
MemHandle *GetHandleFromLockedMemory(void *data);
void MemTruncateH(MemHandle *h, int bytes);
void MemFreeH(MemHandle *h);
// Closes one gap of a handle heap per call, moving up to budgetBytes (or a block more unless
// strict). Does nothing without heaps or for a negative heap.
void MemCompact(int heap, int budgetBytes, bool strict);
