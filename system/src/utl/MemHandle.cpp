/*
 * Allocates blocks that a compacting heap may move, each reached through a separately allocated
 * MemHandle. Handle and block point at each other, so a data address leads back to its handle.
 * MemAllocH builds the pair, Lock and Unlock bracket the use of the data address, and MemFreeH
 * releases both.
 */
#include "utl/MemHandle.h"
#include "utl/Mem.h"
#include "utl/Fail.h"

namespace {
// The caller's bytes rounded up to 16, plus the 16-byte prefix.
int HandleBlockBytes(int bytes) { return ((bytes - 1) & ~15) + 32; }
}

void *MemHandle::Lock() {
    mMem->mLockCnt++;
    return (char *)mMem + sizeof(Block);
}

void MemHandle::Unlock() {
    ORV_ASSERT(mMem->mPtr == this);
    ORV_ASSERT(mMem->mLockCnt > 0);
    mMem->mLockCnt--;
}

MemHandle *MemAllocH(int bytes, const char *name) {
    Heap *heap = MemHeapPtr(GetCurrentHeapNum());
    if (!ORV_CHECK(heap && heap->IsHandle())) return nullptr;
    MemHandle::Block *block = (MemHandle::Block *)MemAlloc(HandleBlockBytes(bytes), name, 16);
    if (!block) return nullptr;
    MemHandle *h = (MemHandle *)PoolAlloc(sizeof(MemHandle), sizeof(MemHandle), "MemHandle");
    h->mMem = block;
    block->mPtr = h;
    block->mLockCnt = 0;
    block->mUnused = 0;
    return h;
}

MemHandle *GetHandleFromLockedMemory(void *data) {
    // The data pointer must be the one Lock returned, since the prefix is looked for directly in
    // front of it.
    return ((MemHandle::Block *)((char *)data - sizeof(MemHandle::Block)))->mPtr;
}

// The prefix is added again: 20 bytes keep 48, and 0 bytes keep 16, so the block and its handle
// stay alive.
void MemTruncateH(MemHandle *h, int bytes) { MemTruncate(h->mMem, HandleBlockBytes(bytes)); }

void MemFreeH(MemHandle *h) {
    if (!h) return;
    ORV_ASSERT(h->mMem->mLockCnt == 0);
    MemFree(h->mMem);
    PoolFree(sizeof(MemHandle), h);
}

void MemCompact(int heap, int budgetBytes, bool strict) {
    if (MemNumHeaps() == 0 || heap < 0) return;
    Heap *h = MemHeapPtr(heap);
    if (!ORV_CHECK(h)) return;
    h->Compact(budgetBytes, strict);
}
